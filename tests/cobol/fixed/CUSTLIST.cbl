000010 IDENTIFICATION DIVISION.                                         CUSTLIST
000020 PROGRAM-ID. CUSTLIST.                                            CUSTLIST
000030* LISTS ONE CUSTOMER: SEQUENCE NUMBERS AND IDENTIFICATION AREA.   CUSTLIST
000040 DATA DIVISION.                                                   CUSTLIST
000050 WORKING-STORAGE SECTION.                                         CUSTLIST
000060 COPY CUSTREC.                                                    CUSTLIST
000070 PROCEDURE DIVISION.                                              CUSTLIST
000080     MOVE 1 TO CUST-ID                                            CUSTLIST
000090     MOVE "ACME SUPPLY" TO CUST-NAME                              CUSTLIST
000100     MOVE 1234.50 TO CUST-BALANCE                                 CUSTLIST
000110     DISPLAY CUST-ID " " CUST-NAME END-DISPLAY                    CUSTLIST
000120     STOP RUN.                                                    CUSTLIST
