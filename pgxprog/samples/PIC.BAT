@ECHO OFF
REM Programs the PIC16F84A behind the programmer on COM1 from BLINK.HEX.
REM A failure ends the batch with the failing program, so its exit code
REM (ERRORLEVEL) is the session's; PGX21 then stays resident.
PGX21 COM1
IF ERRORLEVEL 1 GOTO END
PGXPROG 16F84A WRITE BLINK.HEX
IF ERRORLEVEL 1 GOTO FAILED
PGXPROG 16F84A VERIFY BLINK.HEX
IF ERRORLEVEL 1 GOTO FAILED
PGX21 REMOVE
GOTO END
:FAILED
ECHO Programming FAILED. PGX21 stays resident: PGX21 REMOVE removes it.
:END
