/*
 * Builds the Report page's sentences from plain values passed in, choosing Portuguese or English
 * by a flag on each call. The summary gathers its phrases in a list first and joins them
 * afterwards, so no phrase needs to know whether another precedes it.
 */
#include "screens/report_summary.h"

#include "screens/progress_rules.h"

#include <cstdio>
#include <vector>

std::string report_size_text(uint64_t bytes, bool portuguese)
{
    return size_text(bytes, portuguese);
}

// "1 log" or "3 logs": the count and the word for one or for more.
static std::string counted(int32_t count, const char* one, const char* more)
{
    return std::to_string(count) + " " + (count == 1 ? one : more);
}

std::string report_summary_text(const ReportContents& contents, bool portuguese)
{
    std::vector<std::string> parts;
    if (contents.description)
        parts.push_back(portuguese ? "descrição" : "description");
    // "log" and "save" read the same in both languages, so only the dump phrase below needs a
    // translated pair.
    if (contents.logs > 0)
        parts.push_back(counted(contents.logs, "log", "logs"));
    if (contents.dumps > 0)
        parts.push_back(portuguese ? counted(contents.dumps, "dump de falha", "dumps de falha")
                                   : counted(contents.dumps, "crash dump", "crash dumps"));
    if (contents.version_file)
        parts.push_back(portuguese ? "arquivo de versão" : "version file");
    if (contents.settings)
        parts.push_back(portuguese ? "configurações" : "settings");
    // A positive count wins whether or not saves were asked for; with none found and none asked
    // for, saves go unmentioned.
    if (contents.saves > 0)
        parts.push_back(counted(contents.saves, "save", "saves"));
    else if (contents.saves_asked)
        parts.push_back(portuguese ? "nenhum save encontrado" : "no saves found");
    if (contents.launcher_details)
        parts.push_back(portuguese ? "dados do launcher" : "launcher details");
    std::string text;
    // No part is an empty string, so empty text means the first part: "2 logs" then "3 saves"
    // gives "2 logs, 3 saves".
    for (const std::string& part : parts)
        text += (text.empty() ? "" : ", ") + part;
    return text + ": " + report_size_text(contents.archive_bytes, portuguese);
}

std::string where_to_send_text(const std::string& support_address, bool portuguese)
{
    if (support_address.empty())
        return portuguese ? "Anexe esse .zip a um pedido de suporte, junto com a descrição."
                          : "Attach that .zip to a support request, with the description.";
    return portuguese ? "Envie esse .zip para " + support_address + ", junto com a descrição."
                      : "Send that .zip to " + support_address + ", with the description.";
}
