#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <optional>

// The status a kiosk sends about itself (PUT /booths/NAME/status), as the service keeps it.
//
// The body is one JSON object of at most maxStatusBytes. Nothing in it is trusted: each known
// field must be of its type or null (a missing one is null, an unknown one is dropped), counts
// and ages are clamped to 0..10^9, byte counts to 0..2^53, a percent to 0..100 and a rate (the
// camera's frames a second) to 0..1000 with one decimal, texts are cut to 200 characters,
// times are UTC ISO 8601 with seconds, and one whose UTC falls outside the years 1 to 9999 is
// refused (its text would not read again). The kept status holds every known field, so readers
// find each group and each of its fields, null where the kiosk did not know it.

inline constexpr std::size_t maxStatusBytes = 16 * 1024;
inline constexpr qsizetype maxStatusTextLength = 200;

// The status of `booth` in `body`, or nullopt with `error` naming the first field that is wrong
// ("queue.waiting: expected a number or null"). A "booth" field, when given, must be the name.
std::optional<QJsonObject> readBoothStatus(QByteArrayView body, const QString &booth,
                                           QString *error);

// The same check of a status the service kept earlier (its own file, read again at start).
std::optional<QJsonObject> checkedBoothStatus(const QJsonObject &status, const QString &booth,
                                              QString *error);
