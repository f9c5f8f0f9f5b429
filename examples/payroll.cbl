       IDENTIFICATION DIVISION.
       PROGRAM-ID. PAYROLL.
      * Lines come in as they were typed: short, long, LF or CR LF.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-TOTAL          PIC 9(7)V99 VALUE ZERO.
       01  WS-RATE           PIC 9(3)V99 VALUE 12.50.   *> this comment runs past column 72 and is cut at the record width

       PROCEDURE DIVISION.
           COMPUTE WS-TOTAL = WS-RATE * 40
           DISPLAY "TOTAL: " WS-TOTAL
           STOP RUN.
