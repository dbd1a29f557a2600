#include "qm_catalog.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

// The first bytes of every compiled catalog.
constexpr std::array<quint8, 16> magic{0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                                       0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};

// The blocks of a catalog, by their tags; QTranslator skips others.
enum BlockTag : quint8
{
    contextsTag = 0x2f,
    hashesTag = 0x42,
    messagesTag = 0x69,
    numerusRulesTag = 0x88,
    dependenciesTag = 0x96,
    languageTag = 0xa7,
};

// The fields of a message record that a lookup reads.
enum FieldTag : quint8
{
    endField = 1,
    translationField = 3,
    obsoleteField = 5, // four bytes that a lookup skips
    sourceTextField = 6,
    contextField = 7,
    commentField = 8,
};

// The plural rules' byte code: a condition's operator in the low bits, with flags above.
constexpr quint8 operatorMask = 0x07;
constexpr quint8 betweenOperator = 0x04; // the only one with two operands
constexpr quint8 badOperatorBit = 0x80;
constexpr quint8 andJoin = 0xfd, orJoin = 0xfe, nextRuleJoin = 0xff;

// The length QDataStream writes for a null string.
constexpr quint32 nullStringLength = 0xffffffff;

quint8 byteAt(QByteArrayView bytes, qsizetype at)
{
    return quint8(bytes[at]);
}
quint16 read16(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<quint16>(bytes.data() + at);
}
quint32 read32(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.data() + at);
}

QString damaged(const QString &why)
{
    return QStringLiteral("is damaged (%1): make it again with lrelease or Qt Linguist's File > "
                          "Release")
        .arg(why);
}

// The plural rules, which QTranslator evaluates without looking: conditions of an operator and
// its one or two operands, joined by "and", "or" and "next rule", nothing cut short.
bool validNumerusRules(QByteArrayView rules)
{
    qsizetype at = 0;
    for (;;) {
        const quint8 condition = byteAt(rules, at);
        const quint8 op = condition & operatorMask;
        if ((condition & badOperatorBit) != 0 || op == 0 || op > betweenOperator)
            return false;
        at += op == betweenOperator ? 3 : 2;
        if (at > rules.size())
            return false;
        if (at == rules.size())
            return true;
        const quint8 join = byteAt(rules, at);
        if (join != andJoin && join != orJoin && join != nextRuleJoin)
            return false;
        if (++at == rules.size())
            return false;
    }
}

// Where a lookup's reading of the record at `at` stops: past its end field, or past a translation
// of length 0xffffffff, QDataStream's null string (lrelease's empty translation), at which
// QTranslator stops and gives none. Nothing when a field is of a kind a lookup does not know or
// runs past the block.
std::optional<qsizetype> recordEnd(QByteArrayView messages, qsizetype at)
{
    const qsizetype size = messages.size();
    while (at < size) {
        const quint8 field = byteAt(messages, at);
        if (field == endField)
            return at + 1;
        if (field != translationField && field != obsoleteField && field != sourceTextField &&
            field != contextField && field != commentField)
            return std::nullopt;
        if (size - at < 5)
            return std::nullopt;
        const quint32 length = field == obsoleteField ? 0 : read32(messages, at + 1);
        if (field == translationField && length == nullStringLength)
            return at + 5;
        // A translation is UTF-16: an odd length is no translation.
        if (field == translationField && length % 2 != 0)
            return std::nullopt;
        if (length > quint64(size - at - 5))
            return std::nullopt;
        at += 5 + qsizetype(length);
    }
    return std::nullopt;
}

// The contexts table: a bucket count, the buckets (each an offset in 16-bit units into the
// names that follow, or 0), then lists of names, each a length byte and the name, ended by a 0.
QString contextsFault(QByteArrayView contexts)
{
    const qsizetype size = contexts.size();
    if (size < 2)
        return QStringLiteral("its contexts table is cut short");
    const quint16 buckets = read16(contexts, 0);
    if (buckets == 0)
        return QStringLiteral("its contexts table has no buckets");
    const qsizetype names = 2 + 2 * qsizetype(buckets);
    if (names > size)
        return QStringLiteral("its contexts table runs past its block");
    // For each offset among the names, whether the list read from there ends inside the block.
    std::vector<bool> ends(size_t(size) + 1, false);
    for (qsizetype at = size - 1; at >= names; --at) {
        const qsizetype length = byteAt(contexts, at);
        ends[size_t(at)] = length == 0 || (at + 1 + length < size && ends[size_t(at + 1 + length)]);
    }
    for (qsizetype bucket = 0; bucket < buckets; ++bucket) {
        const quint16 offset = read16(contexts, 2 + 2 * bucket);
        const qsizetype list = names + 2 * qsizetype(offset);
        if (offset != 0 && (list >= size || !ends[size_t(list)]))
            return QStringLiteral("a list of its contexts table runs past its block");
    }
    return {};
}

// The hash table: pairs of a hash and an offset into the messages block, in the hashes' order,
// which a lookup searches by halves, then reads the message of each entry of the text's hash.
// Each entry has a message of its own, as lrelease writes them: were entries to share one, or
// messages to overlap, a lookup would read the same bytes once per entry, and a catalog of a few
// MiB would take minutes for each text.
QString hashesFault(QByteArrayView hashes, QByteArrayView messages)
{
    if (hashes.size() % 8 != 0)
        return QStringLiteral("its hash table is cut short");
    std::vector<quint32> offsets;
    offsets.reserve(size_t(hashes.size() / 8));
    quint32 previous = 0;
    for (qsizetype at = 0; at < hashes.size(); at += 8) {
        const quint32 hash = read32(hashes, at);
        const quint32 offset = read32(hashes, at + 4);
        if (hash < previous)
            return QStringLiteral("its hash table is out of order");
        previous = hash;
        if (offset >= quint64(messages.size()))
            return QStringLiteral("its hash table points past its messages");
        offsets.push_back(offset);
    }
    std::sort(offsets.begin(), offsets.end());
    // Each message read ends before the next begins, or ends the check: one pass over the block.
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (i + 1 < offsets.size() && offsets[i + 1] == offsets[i])
            return QStringLiteral("two entries of its hash table share a message");
        const std::optional<qsizetype> end = recordEnd(messages, qsizetype(offsets[i]));
        if (!end)
            return QStringLiteral("a message runs past its block or holds an unknown field");
        if (i + 1 < offsets.size() && *end > qsizetype(offsets[i + 1]))
            return QStringLiteral("its messages overlap");
    }
    return {};
}

bool isCatalog(QByteArrayView bytes)
{
    return bytes.size() >= qsizetype(magic.size()) &&
           std::equal(magic.cbegin(), magic.cend(), reinterpret_cast<const quint8 *>(bytes.data()));
}

struct Block
{
    qsizetype header; // where its tag is, in the catalog
    QByteArrayView bytes;
};

// The blocks that QTranslator reads, by their tags.
struct Blocks
{
    std::optional<Block> contexts, hashes, messages, numerusRules, dependencies, language;
};

// The blocks after the magic, walked as QTranslator walks them (it skips blocks of other tags);
// or, with `fault` set, why they cannot be, a tag twice among them.
Blocks blocksOf(QByteArrayView bytes, QString *fault)
{
    Blocks blocks;
    qsizetype at = qsizetype(magic.size());
    while (at < bytes.size()) {
        if (bytes.size() - at < 5) {
            *fault = QStringLiteral("it ends inside a block's header");
            return {};
        }
        const quint8 tag = byteAt(bytes, at);
        const quint32 length = read32(bytes, at + 1);
        // QTranslator stops at such a block and takes the rest for nothing.
        if (tag == 0 || length == 0) {
            *fault = QStringLiteral("it holds an empty block");
            return {};
        }
        if (length > quint64(bytes.size() - at - 5)) {
            *fault = QStringLiteral("a block runs past the end of the file");
            return {};
        }
        std::optional<Block> *slot = tag == contextsTag       ? &blocks.contexts
                                     : tag == hashesTag       ? &blocks.hashes
                                     : tag == messagesTag     ? &blocks.messages
                                     : tag == numerusRulesTag ? &blocks.numerusRules
                                     : tag == dependenciesTag ? &blocks.dependencies
                                     : tag == languageTag     ? &blocks.language
                                                              : nullptr;
        if (slot && slot->has_value()) {
            *fault = QStringLiteral("it holds a block of tag 0x%1 twice")
                         .arg(uint(tag), 2, 16, QLatin1Char('0'));
            return {};
        }
        if (slot)
            *slot = Block{at, bytes.sliced(at + 5, qsizetype(length))};
        at += 5 + qsizetype(length);
    }
    return blocks;
}

} // namespace

QByteArray qmCatalogWithEndedContexts(QByteArray bytes)
{
    if (!isCatalog(bytes))
        return bytes;
    QString fault;
    const std::optional<Block> contexts = blocksOf(bytes, &fault).contexts;
    if (!contexts || contexts->bytes.size() < 2 || contexts->bytes.back() == '\0')
        return bytes;
    const qsizetype end = contexts->header + 5 + contexts->bytes.size();
    const quint32 length = quint32(contexts->bytes.size() + 1);
    bytes.insert(end, '\0');
    qToBigEndian(length, bytes.data() + contexts->header + 1);
    return bytes;
}

QString qmCatalogFault(QByteArrayView bytes)
{
    if (!isCatalog(bytes))
        return QStringLiteral("is not a compiled Qt catalog: make it with lrelease or Qt "
                              "Linguist's File > Release");

    QString fault;
    const Blocks blocks = blocksOf(bytes, &fault);
    if (!fault.isEmpty())
        return damaged(fault);

    // QTranslator would load each dependency by its path, whatever and wherever that is: another
    // program's file, a share on the network, this file again without end.
    if (blocks.dependencies)
        return QStringLiteral("names other catalogs to load with it (a dependency block), which "
                              "the kiosk does not do: release all of its texts into one catalog "
                              "with lrelease");
    if (blocks.numerusRules && !validNumerusRules(blocks.numerusRules->bytes))
        return damaged(QStringLiteral("its plural rules are not valid"));
    if (blocks.contexts)
        if (const QString why = contextsFault(blocks.contexts->bytes); !why.isEmpty())
            return damaged(why);
    if (blocks.hashes) {
        const QByteArrayView messages = blocks.messages ? blocks.messages->bytes : QByteArrayView();
        if (const QString why = hashesFault(blocks.hashes->bytes, messages); !why.isEmpty())
            return damaged(why);
    }
    return {};
}
