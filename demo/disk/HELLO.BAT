@ECHO OFF
ECHO Hello from the demo diskette
