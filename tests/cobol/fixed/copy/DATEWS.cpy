       01  WS-DATE.
           05  WS-YEAR           PIC 9(4).
           05  WS-MONTH          PIC 9(2).
           05  WS-DAY            PIC 9(2).
