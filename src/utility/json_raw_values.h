#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The source text of each top-level value of a JSON object, by key. Qt's parser keeps 10.0 as
// the integer 10, so telling a whole number from a fractional one needs the text as written.
// Expects text that QJsonDocument has already accepted as an object, a leading UTF-8 byte-order
// mark included; a later duplicate key wins.
QHash<QString, QByteArray> jsonRawValues(const QByteArray &objectText);

// True when the text is a JSON number without fraction or exponent: -?(0|[1-9][0-9]*).
bool isJsonWholeNumberText(const QByteArray &text);
