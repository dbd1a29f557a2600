/*
 * Turns a version text into a SemanticVersion, or into nothing when a part breaks the form, and
 * ranks two of them. Parsing cuts the text from its end, build identifiers first and pre-release
 * identifiers next, so that just the three core numbers remain. The ordering relies on what
 * parsing lets through, above all that numeric pre-release identifiers have no leading zeros; a
 * SemanticVersion filled in by hand must keep that rule.
 */
#include "semantic_version.h"

#include <QList>
#include <algorithm>
#include <limits>

namespace {

bool isDigit(QChar c)
{
    // QChar::isDigit would also accept digits of other scripts, and coreNumber's subtraction of
    // '0' would turn those into wrong values.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isIdentifierChar(QChar c)
{
    return isDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-');
}

bool isNumeric(QStringView identifier)
{
    return !identifier.isEmpty() && std::all_of(identifier.begin(), identifier.end(), isDigit);
}

// A number of the core or a numeric pre-release identifier: "0" or digits without a leading
// zero.
bool hasLeadingZero(QStringView number)
{
    return number.size() > 1 && number.front() == QLatin1Char('0');
}

std::optional<quint64> coreNumber(QStringView text)
{
    if (!isNumeric(text) || hasLeadingZero(text))
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        const quint64 digit = quint64(c.unicode() - u'0');
        // Tested before the multiplication, because unsigned overflow would wrap round unnoticed.
        // With value 1844674407370955161, the digit 5 still fits and gives the largest 64-bit
        // number; for the digit 6 the limit drops to 1844674407370955160 and the text is refused.
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt; // beyond 64 bits
        value = value * 10 + digit;
    }
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric pre-release identifiers
// without leading zeros (build identifiers may have them).
std::optional<QStringList> identifiers(QStringView text, bool numbersWithoutLeadingZero)
{
    QStringList result;
    // Splitting an empty text yields one empty identifier, so "1.0.0-" and "1.0.0+" are refused
    // here just as "1.0.0-a..b" is.
    for (QStringView identifier : text.split(QLatin1Char('.'))) {
        if (identifier.isEmpty() ||
            !std::all_of(identifier.begin(), identifier.end(), isIdentifierChar))
            return std::nullopt;
        if (numbersWithoutLeadingZero && isNumeric(identifier) && hasLeadingZero(identifier))
            return std::nullopt;
        result << identifier.toString();
    }
    return result;
}

// Numeric identifiers have no leading zeros, so a longer one is the larger: this compares them
// at any length.
std::weak_ordering compareIdentifiers(const QString &a, const QString &b)
{
    const bool aNumeric = isNumeric(a), bNumeric = isNumeric(b);
    if (aNumeric && bNumeric) {
        if (a.size() != b.size())
            return a.size() <=> b.size();
        return QString::compare(a, b) <=> 0;
    }
    if (aNumeric != bNumeric)
        return aNumeric ? std::weak_ordering::less : std::weak_ordering::greater;
    return QString::compare(a, b, Qt::CaseSensitive) <=> 0; // ASCII order
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(QStringView text)
{
    QStringView rest = text;
    SemanticVersion version;
    // The "+" is looked for before the "-" because build identifiers may hold a "-": "1.0.0+a-b"
    // is a release with the build "a-b", not a pre-release.
    if (const qsizetype plus = rest.indexOf(QLatin1Char('+')); plus >= 0) {
        const auto build = identifiers(rest.mid(plus + 1), false);
        if (!build)
            return std::nullopt;
        version.build = *build;
        rest = rest.left(plus);
    }
    // The first "-" ends the core and later ones belong to the identifiers, so "1.0.0-rc-1" has
    // the single identifier "rc-1".
    if (const qsizetype minus = rest.indexOf(QLatin1Char('-')); minus >= 0) {
        const auto preRelease = identifiers(rest.mid(minus + 1), true);
        if (!preRelease)
            return std::nullopt;
        version.preRelease = *preRelease;
        rest = rest.left(minus);
    }
    const QList<QStringView> core = rest.split(QLatin1Char('.'));
    if (core.size() != 3)
        return std::nullopt;
    const auto major = coreNumber(core[0]), minor = coreNumber(core[1]),
               patch = coreNumber(core[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::weak_ordering operator<=>(const SemanticVersion &a, const SemanticVersion &b)
{
    if (a.major != b.major)
        return a.major <=> b.major;
    if (a.minor != b.minor)
        return a.minor <=> b.minor;
    if (a.patch != b.patch)
        return a.patch <=> b.patch;
    // A release ranks above its pre-releases.
    const bool aRelease = a.preRelease.isEmpty(), bRelease = b.preRelease.isEmpty();
    if (aRelease || bRelease)
        return aRelease == bRelease
                   ? std::weak_ordering::equivalent
                   : (aRelease ? std::weak_ordering::greater : std::weak_ordering::less);
    // The first difference decides: "alpha.2" is below "alpha.10", as 2 has fewer digits. If the
    // shared part is equal, the count does: "alpha" is below "alpha.1".
    for (qsizetype i = 0; i < std::min(a.preRelease.size(), b.preRelease.size()); ++i)
        if (const auto order = compareIdentifiers(a.preRelease[i], b.preRelease[i]); order != 0)
            return order;
    return a.preRelease.size() <=> b.preRelease.size();
}
