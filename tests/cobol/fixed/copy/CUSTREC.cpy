000010* CUSTOMER RECORD, AS THE MASTER FILE HOLDS IT.                   CUSTREC 
000020 01  CUST-REC.                                                    CUSTREC 
000030     05  CUST-ID           PIC 9(6).                              CUSTREC 
000040     05  CUST-NAME         PIC X(30).                             CUSTREC 
000050     05  CUST-BALANCE      PIC S9(7)V99.                          CUSTREC 
