#pragma once

#include <QByteArray>
#include <QString>

// Prometheus' own check of a metrics exposition (`promtool check metrics`, Debian's package
// prometheus): what it says is wrong with `metrics`, empty when nothing. Sets `ran` false, with
// the reason as the result, when promtool is not on PATH or does not finish.
QString promtoolProblems(const QByteArray &metrics, bool *ran);
