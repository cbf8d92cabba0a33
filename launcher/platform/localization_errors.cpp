/*
 * Turns the English error text of a job into the sentence the screen shows, in English or
 * Portuguese. A text is first offered to the write-failure parser; one it does not recognise is
 * compared with the rows of a constant table from top to bottom, and the first match supplies the
 * wording. A row matches either the whole text or a fixed start and end, and then the part between
 * them is carried over into the new sentence. The table can also be handed out whole, and a
 * separate helper makes the bytes of a name printable. No call changes any state, so the functions
 * can be called in any order.
 */
#include "platform/localization_errors.h"

#include "platform/write_failure_rules.h"

#include <cstdio>
#include <cstring>

// [SECTION] The table
// [SECTION] Lookup

// -----------------------------------------------------------------------------
// [SECTION] The table
// -----------------------------------------------------------------------------

namespace {

// Each row follows the field order of ErrorWording: the kind, the record's start and end, then the
// start and end of the wording in English and in Portuguese. Record texts are compared byte for
// byte, so a job text that changes by one character no longer matches its row and reaches the
// screen unworded. Exact rows leave all three ends empty, since the lookup appends the end there
// too. In the other rows the wording must bring its own spaces and punctuation around the inserted
// part: "CreateProcess failed (5)" becomes "Windows could not start the program (error 5)."
const ErrorWording wordings[] = {
    // The disc image (extractor)
    {true, "cannot open the file", "", "The file could not be opened (was it moved, or is another program using it?).",
     "", "Não foi possível abrir o arquivo (ele foi movido, ou outro programa está usando?).", ""},
    {true, "not an Xbox 360 disc image (no XDVDFS volume found)", "", "This file is not an Xbox 360 game disc image.",
     "", "Este arquivo não é uma imagem de disco de jogo do Xbox 360.", ""},
    {true, "directory tree too deep or too large", "",
     "The disc image's folder structure is damaged (too deep or too large).", "",
     "A estrutura de pastas da imagem de disco está danificada (profunda ou grande demais).", ""},
    {true, "cannot read a directory table", "",
     "Part of the disc image could not be read: the file is damaged or incomplete.", "",
     "Parte da imagem de disco não pôde ser lida: o arquivo está danificado ou incompleto.", ""},
    {true, "unsafe file name in the image", "",
     "The disc image holds a file name that cannot be written safely, so nothing was extracted.", "",
     "A imagem de disco tem um nome de arquivo que não pode ser gravado com segurança, então nada foi extraído.", ""},
    {true, "file outside the image (truncated ISO?)", "",
     "The disc image is incomplete: the file ends before the data of the game does. Copy or download the .iso "
     "again.",
     "", "A imagem de disco está incompleta: o arquivo termina antes dos dados do jogo. Copie ou baixe a .iso de novo.",
     ""},
    {true, "cannot read the disc image's fingerprint", "",
     "Part of the disc image could not be read: the file is damaged or incomplete.", "",
     "Parte da imagem de disco não pôde ser lida: o arquivo está danificado ou incompleto.", ""},
    {true, "cannot read the disc image", "",
     "Part of the disc image could not be read: the file is damaged or incomplete.", "",
     "Parte da imagem de disco não pôde ser lida: o arquivo está danificado ou incompleto.", ""},
    {true, "default.xex not found in the image (not an Xbox 360 game disc?)", "",
     "This disc image has no default.xex: it is not an Xbox 360 game disc.", "",
     "Esta imagem de disco não tem default.xex: não é um disco de jogo do Xbox 360.", ""},
    // The install
    {true, "the launcher's folder path is too long (260 characters or more); move the launcher to a shorter folder", "",
     "The launcher's folder path is too long (260 characters or more): move the launcher to a folder with a shorter "
     "path.",
     "",
     "O caminho da pasta do launcher é longo demais (260 caracteres ou mais): mova o launcher para uma pasta com um "
     "caminho mais curto.",
     ""},
    {true, "could not start the install (no thread could be created)", "",
     "The install could not start: Windows refused to start a new thread. Close some programs and try again.", "",
     "A instalação não pôde começar: o Windows recusou iniciar uma nova thread. Feche alguns programas e tente de "
     "novo.",
     ""},
    // Any job
    {true, "out of memory", "", "There is not enough free memory. Close some programs and try again.", "",
     "Não há memória livre suficiente. Feche alguns programas e tente de novo.", ""},
    {true, "could not start a thread", "", "Windows refused to start a new thread. Close some programs and try again.",
     "", "O Windows recusou iniciar uma nova thread. Feche alguns programas e tente de novo.", ""},
    {true, "unexpected error", "", "Something unexpected went wrong.", "", "Algo inesperado deu errado.", ""},
    // The report
    {true, "zip init failed", "", "The .zip file could not be started.", "", "Não foi possível começar o arquivo .zip.",
     ""},
    {true, "zip finalize failed", "", "The .zip file could not be finished.", "",
     "Não foi possível terminar o arquivo .zip.", ""},
    // The build
    {true, "no temp folder", "", "Windows names no usable temporary folder.", "",
     "O Windows não indica uma pasta temporária utilizável.", ""},
    // Updates
    {true, "GitHub not reachable", "", "GitHub could not be reached (no internet connection?).", "",
     "Não foi possível acessar o GitHub (sem conexão com a internet?).", ""},
    {true, "version.txt: unexpected content", "", "The version information on GitHub could not be read.", "",
     "A informação de versão no GitHub não pôde ser lida.", ""},
    {true, "unknown build", "",
     "This launcher does not know which version it is, so it cannot compare itself with the newest.", "",
     "Este launcher não sabe qual é a própria versão, então não consegue se comparar com a mais nova.", ""},
    {true, "download failed", "", "The download failed (was the connection lost?).", "",
     "O download falhou (a conexão caiu?).", ""},
    {true, "download: not an executable", "", "The downloaded file is not a Windows program, so it was not installed.",
     "", "O arquivo baixado não é um programa do Windows, então não foi instalado.", ""},
    {true, "download: SHA-256 does not match version.txt", "",
     "The downloaded launcher does not match its published checksum, so it was not installed.", "",
     "O launcher baixado não confere com a soma de verificação publicada, então não foi instalado.", ""},
    {true, "cannot write next to the launcher (its path is too long)", "",
     "The new launcher cannot be saved: the launcher's folder path is too long (260 characters or more). Move the "
     "launcher to a folder with a shorter path.",
     "",
     "O launcher novo não pode ser salvo: o caminho da pasta do launcher é longo demais (260 caracteres ou mais). "
     "Mova o launcher para uma pasta com um caminho mais curto.",
     ""},
    {true, "cannot replace ProjectQuillmar.exe", "",
     "Windows did not let the new launcher take the place of ProjectQuillmar.exe, so this one was kept.", "",
     "O Windows não deixou o launcher novo ficar no lugar do ProjectQuillmar.exe, então este foi mantido.", ""},
    {true, "cannot replace ProjectQuillmar.exe; the new launcher was copied into place", "",
     "ProjectQuillmar.exe could not be replaced by renaming, so the new launcher was copied into place: it starts the "
     "next time.",
     "",
     "Não foi possível substituir o ProjectQuillmar.exe renomeando, então o launcher novo foi copiado no lugar: ele "
     "abre da próxima vez.",
     ""},
    {true, "cannot put a launcher back as ProjectQuillmar.exe; it is ProjectQuillmar.exe.old", "",
     "Windows refused every change to ProjectQuillmar.exe: the launcher is now ProjectQuillmar.exe.old in its folder. "
     "Rename it back to ProjectQuillmar.exe.",
     "",
     "O Windows recusou qualquer mudança no ProjectQuillmar.exe: o launcher agora é o ProjectQuillmar.exe.old na "
     "pasta dele. Renomeie de volta para ProjectQuillmar.exe.",
     ""},
    {true, "version.txt: not signed by a trusted key", "",
     "The new version is not signed by Project Quillmar, so it was not installed.", "",
     "A versão nova não tem a assinatura do Project Quillmar, então não foi instalada.", ""},
    {true, "the new version did not start", "", "The new version did not start, so this one was kept.", "",
     "A versão nova não abriu, então esta foi mantida.", ""},
    {true, "cannot put the previous launcher back; it is ProjectQuillmar.exe.old", "",
     "The new version did not start, and this launcher could not be put back: it is now ProjectQuillmar.exe.old in "
     "its folder. Rename it back to ProjectQuillmar.exe.",
     "",
     "A versão nova não abriu, e este launcher não pôde voltar ao lugar: ele agora é o ProjectQuillmar.exe.old na "
     "pasta dele. Renomeie de volta para ProjectQuillmar.exe.",
     ""},
    {true, "git not found", "", "Git was not found on this PC.", "", "O Git não foi encontrado neste PC.", ""},
    {true, "could not start git", "", "Git could not be started.", "", "Não foi possível iniciar o Git.", ""},
    {true, "git failed", "", "Git reported an error.", "", "O Git informou um erro.", ""},

    // With a varying part, longest start first
    {false, "the extracted files disappeared from ", " (temporary folder cleaned?)",
     "The extracted files disappeared from ", " (was that folder cleaned automatically?).",
     "Os arquivos extraídos sumiram de ", " (essa pasta foi limpa automaticamente?)."},
    {false, "cannot rename game.partial to game: ", "", "The new game folder could not be put in place (", ").",
     "Não foi possível colocar a pasta nova do jogo no lugar (", ")."},
    {false, "not enough disk space (", " MB needed)", "Not enough free disk space: the game needs ",
     " MB, plus 256 MB to spare.", "Não há espaço livre suficiente no disco: o jogo precisa de ",
     " MB, mais 256 MB de folga."},
    {false, "CreateProcess failed (", ")", "Windows could not start the program (error ", ").",
     "O Windows não conseguiu iniciar o programa (erro ", ")."},
    {false, "read/write error on ", "", "Reading the disc image failed at ", ": the file is damaged or on a drive "
     "that cannot be read.", "A leitura da imagem de disco falhou em ", ": o arquivo está danificado ou num disco "
     "que não pode ser lido."},
    {false, "version.txt: HTTP ", "", "GitHub answered the version check with HTTP error ", ".",
     "O GitHub respondeu à verificação de versão com o erro HTTP ", "."},
    {false, "download: HTTP ", "", "The download failed with HTTP error ", ".", "O download falhou com o erro HTTP ",
     "."},
};

}  // namespace

// Hands out the table itself, not a copy: the rows have static storage, so the pointer stays valid
// for the whole run and must not be freed. count is overwritten, whatever it held before.
const ErrorWording* error_wordings(size_t& count)
{
    // Taken from the array's own size, so adding or removing a row needs no change here. This
    // works only where the array type is visible; through the returned pointer the size would be
    // lost.
    count = sizeof wordings / sizeof wordings[0];
    return wordings;
}

// -----------------------------------------------------------------------------
// [SECTION] Lookup
// -----------------------------------------------------------------------------

std::string screen_error_text(const std::string& english, bool portuguese)
{
    // What Windows said about a write has a wording of its own per cause.
    WriteFailure failure;
    // Asked before the table, so a text the parser accepts never reaches the rows below, even if
    // one of them would match. The parser fills failure, which then carries the details into the
    // wording.
    if (parse_write_failure(english, failure))
        return word_write_failure(failure, portuguese);
    // The first row that matches ends the search, so the order of the rows decides between two
    // that fit the same text. A new row with a varying part has to stand above any row whose start
    // is a prefix of its own.
    for (const ErrorWording& row : wordings) {
        // The language picks only the output pair. Matching below uses the record fields, which
        // are English in either case.
        const char* start = portuguese ? row.portuguese_start : row.english_start;
        const char* end = portuguese ? row.portuguese_end : row.english_end;
        if (row.exact) {
            // The whole text has to be equal, length included. That keeps "cannot read the disc
            // image" from catching "cannot read the disc image's fingerprint", so exact rows that
            // share a beginning can stand in any order.
            if (english == row.record_start)
                return std::string(start) + end;
            continue;
        }
        const size_t start_length = strlen(row.record_start);
        const size_t end_length = strlen(row.record_end);
        // Also guards the arithmetic below: the sizes are unsigned, so a text shorter than the
        // fixed parts would wrap around, and start and end could otherwise overlap. For the disk
        // space row the fixed parts are 23 and 11 characters, so a text of 34 or fewer is passed
        // over and one of 35 is the shortest that can match.
        if (english.size() <= start_length + end_length)
            continue;  // the varying part is never empty
        // Both fixed parts have to match. With an empty record_end the second comparison covers
        // zero characters at the very end of the string, which is valid and equal, so the start
        // alone decides.
        if (english.compare(0, start_length, row.record_start) != 0 ||
            english.compare(english.size() - end_length, end_length, row.record_end) != 0)
            continue;
        // Cuts out the varying part and sets it between the new start and end. "not enough disk
        // space (7000 MB needed)" has 38 characters, so 38 - 23 - 11 leaves the 4 characters
        // "7000", and the English result is "Not enough free disk space: the game needs 7000 MB,
        // plus 256 MB to spare."
        return start + english.substr(start_length, english.size() - start_length - end_length) + end;
    }
    // Falling back to the job's own text means a missing row costs only the wording and the
    // translation; the error is still shown.
    return english;
}

// Works on single bytes and does not decode UTF-8, so a two-byte letter such as C3 A9 comes out as
// \xC3\xA9. Because a backslash is not escaped, the result is meant for reading and cannot be
// turned back into the original bytes with certainty.
std::string printable_name(const std::string& bytes)
{
    std::string shown;
    for (const char c : bytes) {
        // Where char is signed, the byte E9 would be a negative number and be printed as FFFFFFE9,
        // which the small buffer would cut to \xFF.
        const unsigned char byte = (unsigned char)c;
        if (byte < 0x20 || byte >= 0x7F) {
            // Exactly one escape: backslash, x, two hex digits and the closing zero. A byte never
            // needs more than two digits.
            char escaped[5];
            snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}
