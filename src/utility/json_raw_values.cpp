/*
 * Cuts the top-level values of a JSON object out of its source text, unchanged, and tells whether
 * a number is written as a whole one. A scanner walks the text once from key to value, stepping
 * over nested objects and arrays as single pieces. It does not validate: it finds just the borders
 * and relies on a real parser having accepted the text.
 */
#include "json_raw_values.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

class Scanner
{
public:
    explicit Scanner(const QByteArray &text) : m_text(text)
    {
        // Qt's parser skips a leading UTF-8 byte-order mark, which editors on Windows write.
        if (m_text.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
    }

    void skipSpace()
    {
        while (m_pos < m_text.size() && QByteArrayView(" \t\r\n").contains(m_text[m_pos]))
            ++m_pos;
    }

    // Skips white space even when the character is not there, and moves past the character only on
    // a match.
    bool take(char c)
    {
        skipSpace();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    // The raw text of one value: a string, a nested object or array, or a literal or number.
    QByteArray value()
    {
        skipSpace();
        const qsizetype start = m_pos;
        if (m_pos < m_text.size() && m_text[m_pos] == '"') {
            skipString();
        } else if (m_pos < m_text.size() && (m_text[m_pos] == '{' || m_text[m_pos] == '[')) {
            // Both kinds of bracket share one count, which is enough because accepted JSON is
            // balanced. Strings are skipped whole, so the "}" in {"a":"}"} does not end the value
            // early.
            int depth = 0;
            do {
                const char c = m_text[m_pos];
                if (c == '"') {
                    skipString();
                    continue;
                }
                depth += (c == '{' || c == '[') ? 1 : (c == '}' || c == ']') ? -1 : 0;
                ++m_pos;
            } while (depth > 0 && m_pos < m_text.size());
        } else {
            while (m_pos < m_text.size() && !QByteArrayView(",}] \t\r\n").contains(m_text[m_pos]))
                ++m_pos;
        }
        return m_text.mid(start, m_pos - start);
    }

    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    void skipString()
    {
        ++m_pos; // opening quote
        // A backslash takes the next character with it, so an escaped quote does not end the
        // string.
        while (m_pos < m_text.size() && m_text[m_pos] != '"')
            m_pos += m_text[m_pos] == '\\' ? 2 : 1;
        ++m_pos; // closing quote
    }

    // A reference, not a copy: the text must outlive the scanner.
    const QByteArray &m_text;
    qsizetype m_pos = 0;
};

QString decodeKey(const QByteArray &quoted)
{
    // Qt's parser resolves the escapes, so that a key matches the one in the QJsonObject. The
    // brackets make the lone string a complete document.
    return QJsonDocument::fromJson('[' + quoted + ']').array().at(0).toString();
}

} // namespace

QHash<QString, QByteArray> jsonRawValues(const QByteArray &objectText)
{
    QHash<QString, QByteArray> values;
    Scanner scanner(objectText);
    if (!scanner.take('{'))
        return values;
    while (!scanner.atEnd() && !scanner.take('}')) {
        const QString key = decodeKey(scanner.value());
        // Each round must pass a colon or stop, so the loop ends on malformed text too.
        if (!scanner.take(':'))
            break;
        values.insert(key, scanner.value());
        scanner.take(',');
    }
    return values;
}

bool isJsonWholeNumberText(const QByteArray &text)
{
    qsizetype i = text.startsWith('-') ? 1 : 0;
    if (i >= text.size())
        return false;
    // A leading zero must be the only digit: "0" and "-0" pass, "01" does not.
    if (text[i] == '0')
        return i + 1 == text.size();
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}
