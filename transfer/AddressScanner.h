#pragma once
#include <QString>
#include <QStringView>
#include <functional>

// Finds e-mail addresses in text that arrives in pieces, the same wherever the pieces are cut. An address
// is only ever a whole token: tokens end at blanks and line breaks, commas, semicolons, colons, angle
// brackets, parentheses and double quotes. The sentence punctuation, closing brackets and apostrophes at a
// token's end (. ! ? ' ] }, runs of them too) are no part of it, nor are apostrophes and opening square
// brackets at its start; an opening brace there only when a closing one was taken off the end, since a
// local part may hold braces ({a}@example.org stays whole). So "ivan@example.org." and
// [mailto:john@example.com] give their addresses, o'brien@example.ie stays whole. What is left, when it
// holds an "@", is handed out with whether the e-mail rule accepts it whole; never cut into a shorter
// address. A token too long to be an address is handed out refused, as its start followed by "...".
// Memory stays bounded: of a long token only what an address can hold is kept.
class AddressScanner {
public:
    using Found = std::function<void(const QString& token, bool accepted)>;
    explicit AddressScanner(Found found) : m_found(std::move(found)) {}

    void Feed(QStringView text);
    // The end of the text: a pending token is handed out; the scanner is ready for a new text.
    void Finish();

private:
    void endToken();

    Found m_found;
    QString m_lead;           // the start of the token from its first opening brace on, while it is all
    qint64 m_leadLength = 0;  // apostrophes and brackets; its whole length
    QString m_token;          // the rest of the token's start
    qint64 m_length = 0;      // its whole length so far
    qint64 m_tail = 0;        // the punctuation, brackets and apostrophes at its end so far
    bool m_tailBrace = false; // a closing brace among them
    bool m_hasAt = false;
};
