#include "mail/print/LongRuns.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <utility>
#include <vector>

namespace mail {

namespace {

constexpr char16_t kBreak = u'\u200B'; // zero-width space
constexpr char16_t kJoiner = u'\u200D';
constexpr char16_t kNoBreakSpace = u'\u00A0';

// Where the engine may break a line anyway: blanks, line and paragraph separators (a <br> in a laid-out
// document), and pictures.
bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == kBreak ||
           c == u'\u2028' || c == u'\u2029' || c == u'\uFFFC';
}

bool IsEntityChar(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'#';
}

// The character of a numeric entity ("&#769;", "&#x301;"); U+FFFD for a named one or a bad number.
char32_t EntityChar(QStringView name) {
    if (!name.startsWith(u'#'))
        return 0xFFFD;
    const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
    bool ok = false;
    const uint c = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    return ok && c <= 0x10FFFF ? c : 0xFFFD;
}

// A combining mark or joiner belongs to the character before it: no break goes in front of it.
bool Joins(char32_t c) {
    if (c < 0x300) // no marks before the combining diacritics
        return false;
    const QChar::Category category = QChar::category(c);
    return c == kJoiner || category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// Marks and invisible format characters (joiners, zero-width spaces, word joiners): the engine places a
// mark by looking back past all of them to the letter they follow, so they count towards its cluster.
bool Extends(char32_t c) {
    return c == u'\u00AD' || Joins(c) || (c >= 0x300 && QChar::category(c) == QChar::Other_Format);
}

} // namespace

RunBreaker::RunBreaker(const HtmlPrintLimits& limits, bool markup)
    : m_longest(std::max(limits.longestRun, 1)), m_every(std::max(limits.breakEvery, 1)),
      m_cluster(std::max(limits.longestCluster, 1)), m_markup(markup) {}

// The character at `at` and its size: both halves of a surrogate pair, the whole of an entity.
char32_t RunBreaker::charAt(QStringView s, qsizetype at, qsizetype* size) const {
    if (m_markup && s[at] == u'&') {
        qsizetype name = at + 1;
        while (name < s.size() && name - at <= 32 && IsEntityChar(s[name]))
            ++name;
        if (name > at + 1 && name < s.size() && s[name] == u';') {
            *size = name + 1 - at;
            return EntityChar(s.mid(at + 1, name - at - 1));
        }
    }
    if (s[at].isHighSurrogate() && at + 1 < s.size() && s[at + 1].isLowSurrogate()) {
        *size = 2;
        return QChar::surrogateToUcs4(s[at], s[at + 1]);
    }
    *size = 1;
    return s[at].unicode();
}

bool RunBreaker::startsMark(QStringView s, qsizetype at) const {
    qsizetype size = 0;
    return Joins(charAt(s, at, &size));
}

bool RunBreaker::extendsCluster(QStringView s, qsizetype at) const {
    qsizetype size = 0;
    return Extends(charAt(s, at, &size));
}

// Where the character that starts at `at` ends: after the marks and joined characters that follow it,
// up to a cluster's limit. marks: those of the cluster so far, counted on.
qsizetype RunBreaker::unitEnd(QStringView s, qsizetype at, int* marks) const {
    qsizetype size = 0;
    const char32_t first = charAt(s, at, &size);
    *marks = Extends(first) ? *marks + 1 : 0;
    bool joined = first == kJoiner;
    qsizetype end = at + size;
    while (end < s.size() && !IsBlank(s[end]) && *marks < m_cluster) {
        const char32_t next = charAt(s, end, &size);
        if (!joined && !Joins(next))
            break;
        joined = next == kJoiner;
        ++*marks;
        end += size;
    }
    return end;
}

// Where the word from pos ends: at a blank, or where its cluster has more marks than allowed. count:
// the characters it holds.
qsizetype RunBreaker::wordEnd(QStringView s, qsizetype pos, qsizetype* count) const {
    int marks = m_marks;
    qsizetype end = pos;
    *count = 0;
    while (end < s.size() && !IsBlank(s[end])) {
        if (marks >= m_cluster && extendsCluster(s, end))
            break;
        const bool mark = startsMark(s, end);
        end = unitEnd(s, end, &marks);
        if (!mark)
            ++*count;
    }
    return end;
}

qsizetype RunBreaker::append(QStringView text, QString* out) {
    qsizetype breaks = 0;
    const auto put = [out, &breaks](QChar c) {
        if (out)
            out->append(c);
        ++breaks;
    };
    for (qsizetype pos = 0; pos < text.size();) {
        if (IsBlank(text[pos])) {
            if (out)
                out->append(text[pos]);
            m_run = 0;
            if (text[pos] != kBreak)
                m_marks = 0;
            ++pos;
            continue;
        }
        if (m_marks >= m_cluster && extendsCluster(text, pos)) {
            put(u' ');
            m_run = 0;
            m_marks = 0;
        }
        qsizetype count = 0;
        const qsizetype end = wordEnd(text, pos, &count);
        const bool spaced = m_run + count > m_longest;
        for (qsizetype at = pos; at < end;) {
            // A mark still belongs to the character the text before ended with.
            const bool continues = startsMark(text, at);
            const qsizetype next = unitEnd(text, at, &m_marks);
            if (spaced && !continues && m_run > 0 && m_run % m_every == 0)
                put(kBreak);
            if (out)
                out->append(text.mid(at, next - at));
            if (!continues)
                ++m_run;
            at = next;
        }
        pos = end;
    }
    return breaks;
}

bool HoldsOverLongRun(const QTextDocument& doc, const HtmlPrintLimits& limits) {
    HtmlPrintLimits laidOut = limits;
    laidOut.longestRun = 4 * limits.longestRun;
    RunBreaker runs(laidOut, false);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        runs.endRun();
        if (runs.append(block.text(), nullptr) > 0)
            return true;
    }
    return false;
}

namespace {

// A stretch of one fragment of a document whose no-break spaces become spaces.
struct Opening {
    int from, to;
    QTextCharFormat format;
};

// The stretches of a block's runs that are longer than longest and hold no-break spaces.
void FindOpenings(const QTextBlock& block, qsizetype longest, std::vector<Opening>* out) {
    const QString text = block.text();
    std::vector<std::pair<int, int>> runs; // within the block
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = at;
        bool spaces = false;
        while (end < text.size() && !IsBlank(text[end]))
            spaces |= text[end++] == kNoBreakSpace;
        if (spaces && end - at > longest)
            runs.emplace_back(int(at), int(end));
        at = end + 1;
    }
    // Fragments and runs both in order: each fragment's share of the runs it meets.
    const int base = block.position();
    auto run = runs.cbegin();
    for (auto it = block.begin(); run != runs.cend() && !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position() - base, stop = start + fragment.length();
        for (; run != runs.cend() && run->first < stop; ++run) {
            if (run->second > start)
                out->push_back({base + std::max(run->first, start), base + std::min(run->second, stop),
                                fragment.charFormat()});
            if (run->second > stop)
                break; // it goes on into the next fragment
        }
    }
}

} // namespace

void OpenUnbreakableRuns(QTextDocument& doc, const HtmlPrintLimits& limits) {
    std::vector<Opening> openings;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        FindOpenings(block, 4 * qsizetype(std::max(limits.longestRun, 1)), &openings);
    // A space for a no-break space leaves every position where it was.
    QTextCursor cursor(&doc);
    for (const Opening& opening : openings) {
        cursor.setPosition(opening.from);
        cursor.setPosition(opening.to, QTextCursor::KeepAnchor);
        cursor.insertText(cursor.selectedText().replace(kNoBreakSpace, u' '), opening.format);
    }
}

} // namespace mail
