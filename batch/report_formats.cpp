/*
 * Turns the entry list into the plain Log text or a CSV or JSON size report. For CSV and JSON,
 * each entry yields a TSizes and a TRecord whose paths are valid UTF-8 text, with the exact bytes
 * kept beside them when they differ. CsvRecord or JsonRecord then renders that pair. ReportText
 * adds each entry's sizes to a running total while rendering and writes the total as the last
 * record.
 */
#include "report_formats.h"

#include <cstdint>
#include <cstdio>

#include "report.h"
#include "utf8.h"

namespace trimora {

namespace {

struct TSizes {
    std::int64_t Original = 0;
    std::int64_t Now = 0;
};

TSizes SizesOf(const TFileEntry& entry) {
    // OriginalSize -1 means nothing was compressed, so original and current sizes are the same.
    // For example, Size 500 gives {500, 500} and 0 saved.
    return {entry.OriginalSize == -1 ? entry.Size : entry.OriginalSize, entry.Size};
}

std::string Percent(const TSizes& sizes) {
    // A zero original would divide by zero. Otherwise 1000 down to 250 gives "75.0", and a file
    // that grew from 1000 to 1100 gives "-10.0".
    if (sizes.Original == 0) return "0.0";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f",
                  static_cast<double>(sizes.Original - sizes.Now) * 100.0 / static_cast<double>(sizes.Original));
    return text;
}

std::string CsvField(std::string_view text) {
    // Only a comma, quote, CR or LF forces quoting; each quote inside is doubled, so a"b becomes
    // "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// Each byte that starts no UTF-8 sequence becomes U+FFFD.
std::string Utf8Text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        // A zero length means no valid sequence starts at this byte. One byte is replaced and
        // skipped, so each bad byte yields exactly one U+FFFD.
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : Utf8Text(text)) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + '"';
}

// A path as text, then its exact bytes when the text could not hold them.
struct TNamedPath {
    std::string Text;
    std::string Bytes;  // empty when Text is exact
};

TNamedPath NamedPath(std::string_view path) {
    // A valid path leaves Bytes empty, which makes JSON omit the _bytes field and CSV leave it
    // blank.
    if (IsValidUtf8(path)) return {std::string(path), {}};
    return {Utf8Text(path), PercentEscaped(path)};
}

// One file's fields besides its sizes.
struct TRecord {
    TNamedPath Path;
    std::string_view Status;
    TNamedPath Output;
    std::string Detail;
    std::string_view Verification;
};

TRecord RecordOf(const TFileEntry& entry, const TReportRun& run) {
    // Output is empty for a dry run or an unfinished entry, as OutputPathOf decides.
    return {NamedPath(entry.Path()), StatusText(entry.Status), NamedPath(OutputPathOf(entry, run)),
            Utf8Text(entry.Detail), VerificationText(entry.Verification)};
}

std::string CsvRecord(const TRecord& record, const TSizes& sizes) {
    // The eleven fields follow the header order. The numbers are not quoted because they hold only
    // digits, a dot and a minus.
    return CsvField(record.Path.Text) + ',' + CsvField(record.Status) + ',' + std::to_string(sizes.Original) + ',' +
           std::to_string(sizes.Now) + ',' + std::to_string(sizes.Original - sizes.Now) + ',' + Percent(sizes) + ',' +
           CsvField(record.Output.Text) + ',' + CsvField(record.Detail) + ',' + CsvField(record.Path.Bytes) + ',' +
           CsvField(record.Output.Bytes) + ',' + CsvField(record.Verification) + "\n";
}

std::string JsonSizes(const TSizes& sizes) {
    return "\"original_bytes\": " + std::to_string(sizes.Original) + ", \"compressed_bytes\": " +
           std::to_string(sizes.Now) + ", \"saved_bytes\": " + std::to_string(sizes.Original - sizes.Now) +
           ", \"saved_percent\": " + Percent(sizes);
}

std::string JsonPath(std::string_view name, const TNamedPath& path) {
    std::string text = "\"" + std::string(name) + "\": " + JsonString(path.Text);
    if (!path.Bytes.empty()) text += ", \"" + std::string(name) + "_bytes\": " + JsonString(path.Bytes);
    return text;
}

std::string JsonRecord(const TRecord& record, const TSizes& sizes) {
    return "{" + JsonPath("path", record.Path) + ", \"status\": " + JsonString(record.Status) + ", " +
           JsonSizes(sizes) + ", " + JsonPath("output", record.Output) + ", \"detail\": " + JsonString(record.Detail) +
           ", \"verification\": " + JsonString(record.Verification) + "}";
}

}  // namespace

bool ParseReportFormat(std::string_view name, TReportFormat& format) {
    if (name == "log") format = TReportFormat::Log;
    else if (name == "csv") format = TReportFormat::Csv;
    else if (name == "json") format = TReportFormat::Json;
    else return false;
    return true;
}

std::string OutputPathOf(const TFileEntry& entry, const TReportRun& run) {
    if (run.DryRun || entry.Status != TEntryStatus::Finished) return {};
    // An empty OutFolder means the file was compressed in place, so the output is the file itself.
    // Otherwise OutFolder "/out/" with Name "a.js" gives "/out/a.js".
    return entry.OutFolder.empty() ? entry.Path() : entry.OutFolder + entry.Name;
}

std::string PercentEscaped(std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Printable ASCII other than '%' stays as it is; byte 0xE9 becomes "%E9" and '%' becomes
        // "%25", so the escaping can be undone.
        if (byte >= 0x20 && byte <= 0x7E && byte != '%') {
            out += c;
            continue;
        }
        out += '%';
        out += Hex[byte >> 4];
        out += Hex[byte & 15];
    }
    return out;
}

std::string ReportText(const std::vector<TFileEntry>& entries, TReportFormat format, const TReportRun& run) {
    std::string text;
    if (format == TReportFormat::Log) {
        // The Log form ignores run and writes no totals.
        for (const std::string& line : ReportLines(entries)) text += line + '\n';
        return text;
    }
    TSizes total;
    if (format == TReportFormat::Csv) {
        text = "path,status,original_bytes,compressed_bytes,saved_bytes,saved_percent,output,detail,path_bytes,"
               "output_bytes,verification\n";
        for (const TFileEntry& entry : entries) {
            const TSizes sizes = SizesOf(entry);
            total.Original += sizes.Original;
            total.Now += sizes.Now;
            text += CsvRecord(RecordOf(entry, run), sizes);
        }
        // The total row uses the summed sizes, so its percentage is over all bytes. For example,
        // 1000 to 500 plus 3000 to 3000 gives 4000 to 3500, which is "12.5".
        return text + CsvRecord({{"Total", {}}, "", {}, {}, {}}, total);
    }
    text = "{\n  \"files\": [";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TSizes sizes = SizesOf(entries[i]);
        total.Original += sizes.Original;
        total.Now += sizes.Now;
        // The separator goes before each record, so the last one is never followed by a comma.
        text += std::string(i == 0 ? "\n" : ",\n") + "    " + JsonRecord(RecordOf(entries[i], run), sizes);
    }
    // An empty list yields "files": [] on the opening line.
    text += entries.empty() ? "],\n" : "\n  ],\n";
    return text + "  \"total\": {\"files\": " + std::to_string(entries.size()) + ", " + JsonSizes(total) + "}\n}\n";
}

}  // namespace trimora
