/*
 * Holds one PowerShell program as a raw string, with its length, for other code to write out;
 * nothing here runs it. Each git step that clones, fetches or checks out is followed by a look at
 * $LASTEXITCODE, because a failing native program does not stop the script by itself. $target
 * starts as origin/main and becomes $Commit only when the clone has that commit, so
 * -OnlyThisCommit with an empty $Commit stops too. That test must stay ahead of the checkout and
 * of setup.ps1, which runs code from the clone. Failures found here exit with 1; otherwise
 * setup.ps1's exit code is passed on.
 */
#include "update/rebuild_script.h"

// Messages are Portuguese only and written without accents, so the file stays
// ASCII whatever code page the console uses.
const char rebuild_script_text[] = R"ps1(param(
    [string]$Dir,
    [string]$Repo,
    [string]$Commit,
    [string]$GameDir,
    [switch]$OnlyThisCommit
)

$ErrorActionPreference = 'Continue'
$ProgressPreference = 'SilentlyContinue'
try { $Host.UI.RawUI.WindowTitle = 'Project Quillmar - recompilando o jogo' } catch { }
# What the build shows is kept in quillmar_rebuild.log beside this script too,
# the log the launcher names when a build goes wrong.
try { Start-Transcript -LiteralPath (Join-Path $PSScriptRoot 'quillmar_rebuild.log') -Force | Out-Null } catch { }

function Stop-WithFailure([string]$Reason) {
    Write-Host ''
    Write-Host "##FAIL $Reason" -ForegroundColor Red
    Read-Host 'Aperte Enter para fechar' | Out-Null
    exit 1
}

# Tools installed while the script runs are found without a new window.
function Update-ToolPath {
    $env:Path = [Environment]::GetEnvironmentVariable('Path', 'Machine') + ';' +
        [Environment]::GetEnvironmentVariable('Path', 'User')
}

Write-Host 'Project Quillmar - recompilar o jogo a partir dos SEUS arquivos (pasta game)' -ForegroundColor Yellow
Write-Host 'Na primeira vez as ferramentas de compilacao sao instaladas (Visual Studio Build Tools C++, LLVM, CMake,'
Write-Host 'Ninja, Python e Git: ~8 GB no disco C:) e o Windows pode pedir permissao de administrador.'
Write-Host 'A recompilacao leva de 15 a 40 minutos; as proximas atualizacoes sao bem mais rapidas.'
Write-Host 'Pode minimizar esta janela, mas nao feche.'

Update-ToolPath

if (-not (Get-Command git -ErrorAction SilentlyContinue)) {
    if (-not (Get-Command winget -ErrorAction SilentlyContinue)) {
        Stop-WithFailure "winget nao encontrado: instale o 'Instalador de Aplicativo' pela Microsoft Store."
    }
    Write-Host ''
    Write-Host 'Instalando o Git...' -ForegroundColor Cyan
    winget install --id Git.Git -e --accept-package-agreements --accept-source-agreements --disable-interactivity
    Update-ToolPath
    if (-not (Get-Command git -ErrorAction SilentlyContinue)) {
        Stop-WithFailure 'nao foi possivel instalar o Git.'
    }
}

$source = Join-Path $Dir 'source'
Write-Host ''
Write-Host 'Baixando o codigo-fonte do Project Quillmar...' -ForegroundColor Cyan

if (-not (Test-Path -LiteralPath (Join-Path $source '.git'))) {
    git clone --filter=blob:none $Repo $source
    if ($LASTEXITCODE -ne 0) { Stop-WithFailure 'git clone falhou (sem internet?).' }
} else {
    git -C $source fetch origin
    if ($LASTEXITCODE -ne 0) { Stop-WithFailure 'git fetch falhou (sem internet?).' }
}

# The commit the launcher was built from, when the clone knows it.
$target = 'origin/main'
if ($Commit -ne '') {
    git -C $source cat-file -e "$Commit^{commit}" 2>$null
    if ($LASTEXITCODE -eq 0) { $target = $Commit }
}
# A launcher that takes only signed releases builds the game from its own
# commit and nothing else: without it the build stops before any of the
# clone's code runs.
if ($OnlyThisCommit -and $target -ne $Commit) {
    Write-Host ''
    Write-Host "##FAIL o repositorio do projeto nao tem o commit de que este launcher foi feito ($Commit); nada foi compilado, porque este launcher so compila esse commit. Verifique a internet e tente de novo, ou atualize o launcher." -ForegroundColor Red
    Stop-WithFailure "the project's repository does not have the commit this launcher was built from ($Commit); nothing was built, since this launcher builds only that commit. Check the internet connection and try again, or update the launcher."
}

git -C $source -c advice.detachedHead=false checkout --force $target
if ($LASTEXITCODE -ne 0) { Stop-WithFailure "git checkout $target falhou." }

$gameFolder = $GameDir
if ($gameFolder -eq '') { $gameFolder = Join-Path $Dir 'game' }
$setup = Join-Path $source 'tools\scripts\setup.ps1'
# Through the host, so that the log holds what setup.ps1 shows as well.
powershell -NoProfile -ExecutionPolicy Bypass -File $setup -GameDir $gameFolder -Deploy $Dir -InstallPrereqs -ResetSubmodules -NoPause | Out-Host
$code = $LASTEXITCODE
if ($code -ne 0) { Read-Host 'Aperte Enter para fechar' | Out-Null }
exit $code
)ps1";

// The array ends with the null that closes every string literal, and sizeof counts it: a text of
// "abc" has a sizeof of 4 and a length of 3. Taking one off keeps that null out of whatever is
// written by this length. It has to be computed here, where the initializer gives the array its
// size; the header declares it without a bound, so sizeof does not compile elsewhere. The header's
// extern declarations also matter to both definitions: without the include, const would make them
// private to this source and other users would fail to link.
const size_t rebuild_script_length = sizeof rebuild_script_text - 1;
