@rem Runs the Gradle installed on this machine with the arguments given (gradlew build).
@rem The project ships no Gradle distribution or wrapper jar: install Gradle 7 or later
@rem (https://gradle.org/install/) and put it on PATH.
@echo off
setlocal
cd /d "%~dp0"
where gradle >nul 2>nul
if %ERRORLEVEL% neq 0 (
  echo gradlew: no gradle command on PATH. Install Gradle 7 or later ^(https://gradle.org/install/^) and run gradlew again. 1>&2
  exit /b 127
)
gradle %*
