#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// What the paper count holds: the roll the operator put in, as fennictl recorded it, and the
// prints the kiosk has made from it.
struct PaperReading
{
    enum class State
    {
        notLoaded, // no roll recorded: nothing is counted
        counted,
        damaged, // the file is there but is no count (see `error`): the count is unknown
    };
    State state = State::notLoaded;
    int roll = 0;       // prints the roll holds
    qint64 printed = 0; // prints made since it was loaded
    QDateTime loadedAt; // UTC; invalid when the file does not say
    QString error;      // why a damaged file is no count

    // Prints left, or nothing when not known: no roll, a damaged file, or more prints made than
    // the roll holds (a roll was changed without telling).
    std::optional<qint64> left() const
    {
        if (state != State::counted || printed > roll)
            return std::nullopt;
        return roll - printed;
    }
    // More prints made than the roll holds.
    bool isOverdrawn() const { return state == State::counted && printed > roll; }
    // Time to have a roll at hand: prints left at or below 10 % of the roll or `lowFloor`,
    // whichever is more.
    static constexpr int lowFloor = 30;
    bool isLow() const
    {
        const std::optional<qint64> prints = left();
        return prints && (*prints * 10 <= roll || *prints <= lowFloor);
    }
};

// The paper count of this PC: the file "paper-count.json" in the kiosk's data folder, which
// `fennictl printer loaded N` writes when a fresh roll goes in and the kiosk counts each print
// off. Both may write it at once, so a change reads, counts and writes under the count's file
// lock, and a write replaces the file whole (a temporary synced to the disk, then renamed): a
// crash or a power cut mid-write leaves the old count or the new one, never a mix. The
// temporaries that a killed writer left ("paper-count.json.<16 hex digits>.part") go at a later
// change, once they are old enough that no live writer has them (sweepStaleTemporariesOf).
//
// The file is outside data: read up to `maxFileBytes`; a file that is larger, not JSON, not a
// plain file or holds values out of range is damaged, which is an error for the operator and an
// unknown count for the kiosk, never a crash. A damaged file is left as it is until a new roll
// is loaded.
class PaperCount
{
public:
    static constexpr int maxRoll = 10000;
    static constexpr qint64 maxPrinted = 1000000000;
    static constexpr qint64 maxFileBytes = 4096;

    explicit PaperCount(QString folder,
                        std::chrono::milliseconds lockWait = std::chrono::seconds(5));

    static QString fileName() { return QStringLiteral("paper-count.json"); }
    QString filePath() const;
    QString lockPath() const;

    PaperReading read() const;
    // Records a fresh roll of `roll` prints (1 to maxRoll), none made yet. False with `error`.
    [[nodiscard]] bool load(int roll, QString *error) const;
    // Counts one print off the roll. Nothing is counted (and true returned) while no roll is
    // recorded; false with `error` when the count is damaged or cannot be written. `after`, when
    // given, is the reading the print was counted into.
    [[nodiscard]] bool countPrint(QString *error, PaperReading *after = nullptr) const;
    // Gives one print back to the roll: one counted at `countedAt` (UTC) that never took its
    // paper (the kiosk deleted it from the hot folder unprinted). A roll loaded since never held
    // it and stays as it is; nothing goes below none. Else as countPrint().
    [[nodiscard]] bool givePrintBack(const QDateTime &countedAt, QString *error,
                                     PaperReading *after = nullptr) const;

private:
    // One change of a count under the lock: `step` changes the reading, or says there is
    // nothing to write.
    bool change(const std::function<bool(PaperReading &)> &step, QString *error,
                PaperReading *after) const;

    QString m_folder;
    std::chrono::milliseconds m_lockWait;
};
