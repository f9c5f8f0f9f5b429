       IDENTIFICATION DIVISION.
       PROGRAM-ID. LONGCODE.
       PROCEDURE DIVISION.
           DISPLAY "SEEN" END-DISPLAY                                           DISPLAY "PAST COLUMN 80" END-DISPLAY
           STOP RUN.
