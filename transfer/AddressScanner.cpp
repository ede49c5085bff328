#include "transfer/AddressScanner.h"

#include "recipients/CheckEmail.h"

namespace {

bool endsToken(QChar c) {
    switch (c.unicode()) {
    case u',':
    case u';':
    case u':':
    case u'<':
    case u'>':
    case u'(':
    case u')':
    case u'"':
        return true;
    default:
        return c.isSpace();
    }
}

// What may stand before an address: quotes and opening brackets.
bool leads(QChar c) {
    return c == u'\'' || c == u'[' || c == u'{';
}

// What may stand after one: sentence punctuation, closing brackets and quotes; no domain ends in them.
bool trails(QChar c) {
    switch (c.unicode()) {
    case u'.':
    case u'!':
    case u'?':
    case u'\'':
    case u']':
    case u'}':
        return true;
    default:
        return false;
    }
}

constexpr qint64 kKeep = MaxEmailLength + 1; // enough to tell "too long" from "fits"

} // namespace

void AddressScanner::endToken() {
    const qint64 body = m_length - m_tail;
    // Without a closing brace at the end, an opening one at the start may be the local part's own.
    const qint64 lead = m_tailBrace ? 0 : m_leadLength;
    if (m_hasAt) {
        QString token = lead > 0 ? m_lead + m_token : m_token;
        if (lead + body <= MaxEmailLength) {
            token.truncate(lead + body);
            m_found(token, ValidateEmailSilent(token));
        } else {
            m_found(token.first(MaxEmailLength) + QStringLiteral("..."), false);
        }
    }
    m_lead.clear();
    m_token.clear();
    m_leadLength = m_length = m_tail = 0;
    m_tailBrace = m_hasAt = false;
}

void AddressScanner::Feed(QStringView text) {
    for (const QChar c : text) {
        if (endsToken(c)) {
            if (m_length > 0 || m_leadLength > 0)
                endToken();
            continue;
        }
        if (m_length == 0 && leads(c)) {
            // Apostrophes and square brackets before the first brace go in any case.
            if (c == u'{' || m_leadLength > 0) {
                if (m_leadLength < kKeep)
                    m_lead += c;
                ++m_leadLength;
            }
            continue;
        }
        if (m_length < kKeep)
            m_token += c;
        ++m_length;
        if (trails(c)) {
            ++m_tail;
            m_tailBrace = m_tailBrace || c == u'}';
        } else {
            m_tail = 0;
            m_tailBrace = false;
        }
        m_hasAt = m_hasAt || c == u'@';
    }
}

void AddressScanner::Finish() {
    if (m_length > 0 || m_leadLength > 0)
        endToken();
}
