#include "rankfile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <vector>

namespace {

// Record texts, each NUL-ended, packed into large blocks that are never moved.
class RecordStore {
public:
    const char* Add(const char* p, size_t length) {
        if (length + 1 > left) {
            size_t size = std::max(kBlockSize, length + 1);
            blocks.emplace_back(new char[size]);
            pFree = blocks.back().get();
            left = size;
        }
        char* pRecord = pFree;
        std::memcpy(pRecord, p, length);
        pRecord[length] = '\0';
        pFree += length + 1;
        left -= length + 1;
        return pRecord;
    }

private:
    static constexpr size_t kBlockSize = size_t(1) << 22;
    std::vector<std::unique_ptr<char[]>> blocks;
    char* pFree = nullptr;
    size_t left = 0;
};

// A record in the sort: the first key's leading folded bytes, then the record.
struct Entry {
    uint64_t prefix;
    const char* pRecord;
};

struct Span {
    const unsigned char* begin;
    const unsigned char* end;
};

class KeyOrder {
public:
    KeyOrder(std::vector<int> keys, bool fTitle) : keys(std::move(keys)), fTitle(fTitle) {}

    // The key text of field number `field`, its article left out under /T.
    Span Key(const char* pRecord, int field) const {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(pRecord);
        for (int k = 1; k < field; ++k) {
            while (*p && *p != '\t') ++p;
            if (!*p) return {p, p};
            ++p;
        }
        const unsigned char* e = p;
        while (*e && *e != '\t') ++e;
        return {SkipArticle(p, e), e};
    }

    const unsigned char* SkipArticle(const unsigned char* p, const unsigned char* e) const {
        if (!fTitle) return p;
        size_t length = static_cast<size_t>(e - p);
        if (length >= 4 && FoldCase(p[0]) == 'T' && FoldCase(p[1]) == 'H' && FoldCase(p[2]) == 'E' && p[3] == ' ')
            return p + 4;
        if (length >= 3 && FoldCase(p[0]) == 'A' && FoldCase(p[1]) == 'N' && p[2] == ' ') return p + 3;
        if (length >= 2 && FoldCase(p[0]) == 'A' && p[1] == ' ') return p + 2;
        return p;
    }

    static int CompareKeys(Span a, Span b) {
        size_t la = static_cast<size_t>(a.end - a.begin);
        size_t lb = static_cast<size_t>(b.end - b.begin);
        size_t n = std::min(la, lb);
        for (size_t i = 0; i < n; ++i) {
            unsigned char x = FoldCase(a.begin[i]);
            unsigned char y = FoldCase(b.begin[i]);
            if (x != y) return static_cast<int>(x) - static_cast<int>(y);
        }
        return (la > lb) - (la < lb);
    }

    int CompareRecords(const char* a, const char* b) const {
        for (int field : keys) {
            int result = CompareKeys(Key(a, field), Key(b, field));
            if (result) return result;
        }
        return 0;
    }

    // The first key's first eight folded bytes, big-endian, zero-padded: two
    // different prefixes order their records as the first key does.
    uint64_t Prefix(const char* pRecord) const {
        Span key = Key(pRecord, keys.front());
        uint64_t prefix = 0;
        size_t length = static_cast<size_t>(key.end - key.begin);
        for (size_t i = 0; i < 8; ++i) prefix = (prefix << 8) | (i < length ? FoldCase(key.begin[i]) : 0u);
        return prefix;
    }

    bool operator()(const Entry& a, const Entry& b) const {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return CompareRecords(a.pRecord, b.pRecord) < 0;
    }

private:
    std::vector<int> keys;
    bool fTitle;
};

void WriteHelp(Tool& tool) {
    tool.HelpTitle("RANKFILE, Tab Delimited File Sort, Version 1.02");
    tool.Help({
        "Sorts a tab-delimited text file database using the specified fields as keys.",
        "Input comes from standard input, and output goes to standard output.",
        "",
        "Usage:  RANKFILE [/F] [/T] [field [field [field [...]]]]",
        "",
        " /F         The first line of the input contains a list of field names, and",
        "            should remain first in the output.",
        " /T         Fields may contain titles.  Ignore the words \"The\", \"A\", or \"An\"",
        "            at the beginning of field names when sorting.",
        " field      The field number or name to use as the sort key (1 = first field).",
        "            If more that one field is specified, the first is most significant.",
        "",
    });
    tool.HelpLimits();
}

// Reads every record, sorts and writes them. False when memory ran out.
bool SortRecords(Tool& tool, const KeyOrder& order) {
    try {
        RecordStore store;
        std::vector<Entry> entries;
        const char* piece;
        size_t length;
        while (tool.ReadPiece(piece, length)) {
            const void* nul = std::memchr(piece, '\0', length);
            if (nul) length = static_cast<size_t>(static_cast<const char*>(nul) - piece);
            const void* lf = std::memchr(piece, '\n', length);
            if (lf) length = static_cast<size_t>(static_cast<const char*>(lf) - piece);
            const char* pRecord = store.Add(piece, length);
            entries.push_back({order.Prefix(pRecord), pRecord});
        }
        std::stable_sort(entries.begin(), entries.end(), order);
        for (const Entry& entry : entries) {
            tool.output.PutPlain(entry.pRecord, std::strlen(entry.pRecord));
            tool.output.NewLine();
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

int RunRankfile(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
    Tool tool("RANKFILE", in, out, err);
    std::deque<FieldIdentifier> keyList;
    bool fHelp = false;
    bool fTitleLine = false;
    bool fTitle = false;

    for (size_t i = 0; i < args.size() && !fHelp; ++i) {
        const std::string& arg = args[i];
        if (IsOption(arg)) {
            for (size_t k = 1; k < arg.size(); ++k) {
                switch (OptionLetter(arg[k])) {
                    case '?':
                    case 'H': fHelp = true; break;
                    case 'F': fTitleLine = true; break;
                    case 'T': fTitle = true; break;
                    default: return tool.InvalidOption(arg);
                }
            }
        } else {
            keyList.emplace_back(arg.c_str());
        }
    }

    if (fHelp) {
        WriteHelp(tool);
        return tool.Finish();
    }
    if (keyList.empty()) keyList.emplace_back(1);

    KestoLine titleLine;
    if (fTitleLine && tool.ReadLine(titleLine)) titleLine.Write(tool.output);
    if (const char* name = FieldIdentifier::ResolveAllNames(&titleLine)) return tool.NoSuchField(name);

    std::vector<int> keys(keyList.begin(), keyList.end());
    if (!SortRecords(tool, KeyOrder(std::move(keys), fTitle))) {
        tool.output.Flush();
        return tool.FailAlone("Not enough memory.");
    }
    return tool.Finish();
}
