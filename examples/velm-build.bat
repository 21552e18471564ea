@echo off
rem VELM as a build step on Windows: "velm-build INPUT OUTPUT" optimizes INPUT into OUTPUT and
rem ends with errorlevel 0 after a complete run, 1 after a failure. To use it in a build script,
rem copy the :velm part and "call :velm prog.asm prog.opt.asm" before the assembler runs.
rem velm.exe is taken from the PATH or the current folder; VELM may name another program.
setlocal
if not defined VELM set VELM=velm
call :velm "%~1" "%~2"
exit /b %errorlevel%

rem :velm INPUT OUTPUT - velm ends with errorlevel 7 after a complete run, 1 after a failure,
rem and "if errorlevel N" holds for N or more. velm writes OUTPUT.part, renamed to OUTPUT after
rem a complete run and removed after a failure, so OUTPUT is never half-written.
:velm
"%VELM%" "%~1" "%~2.part"
if errorlevel 8 goto velm_failed
if not errorlevel 7 goto velm_failed
move /y "%~2.part" "%~2" >nul
exit /b 0
:velm_failed
if exist "%~2.part" del "%~2.part"
exit /b 1
