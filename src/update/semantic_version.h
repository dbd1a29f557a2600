#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <compare>
#include <optional>

// A version text in the Semantic Versioning 2.0.0 form: MAJOR.MINOR.PATCH, then an optional
// "-" and dot-separated pre-release identifiers, then an optional "+" and build identifiers.
// Only the exact form counts: no leading "v" or other letter, no leading zeros in numbers, no
// empty identifier, no spaces, and numbers of the core that fit in 64 bits.
struct SemanticVersion
{
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList preRelease; // empty for a release
    QStringList build;      // kept, but never part of the precedence

    static std::optional<SemanticVersion> parse(QStringView text);

    // Precedence: the core numerically, then a pre-release below its release, then the
    // pre-release identifiers one by one (numbers numerically and below words, words in ASCII
    // order, a shorter list below a longer one it starts). Build metadata plays no part, so
    // versions that differ only there are equivalent.
    friend std::weak_ordering operator<=>(const SemanticVersion &a, const SemanticVersion &b);
    friend bool operator==(const SemanticVersion &a, const SemanticVersion &b)
    {
        return (a <=> b) == 0;
    }
};
