@echo off
rem Checks and compiles every help text (*.txt) in the current folder:
rem ravelo-check --no-index first, then ravelo on the texts without
rem errors. Warnings are shown and do not stop the compile. Put the
rem programs on the PATH, then run build.cmd in the folder of your texts;
rem it ends with status 1 when any text had an error or did not compile.
rem Every *.txt is taken for a help text: keep other text (colorpick's
rem result, notes) under another extension, such as colors.cmd.
setlocal
set failed=0
for %%F in (*.txt) do call :build "%%F"
exit /b %failed%

:build
ravelo-check --no-index %1
if errorlevel 1 (
  set failed=1
  goto :eof
)
ravelo %1
if errorlevel 1 set failed=1
goto :eof
