#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

// Arbitrary reply bytes through the scan step and one test panel's poll ticks.
//
// Input layout (every byte sequence is a valid input):
//   byte 0   the panel: index into fuzzedPanels(), modulo their number; or the panel's class name and a
//            zero byte in its place (committed seeds name their panel, so new panels never retarget them)
//   byte 1   flags (see Flag); bits 3-4 are the number of poll ticks less one
//   then     replies, each a length byte followed by that many bytes (cut short where the input ends)
// The first reply answers the identity read of the scan step; the others answer the panel's requests
// (poll reads, then with Commands the commands' requests) in order. Once they are used up, requests go
// unanswered.
namespace qd::fuzz {

enum Flag : std::uint8_t {
    Battery = 0x01,    // battery search: identity at 0x0203, listed as BT1001
    Extended = 0x02,   // identity at 0x00F0
    AutoVerify = 0x04, // "CheAutodata" ticked before the first tick, where the panel has it
    Commands = 0x20,   // after the ticks: set-up mode, then every enabled command button pressed once
};
inline constexpr int kTicksShift = 3;

struct RunResult {
    QString panel;
    bool identified = false; // the scan step took the identity reply
    int requests = 0;        // requests seen on the wire, the identity read included
    int replies = 0;         // replies the input held
    QString errors;          // the panel's error counter ("LabErr", "Laberr") after the last tick
    int overlaps = 0;        // requests written while another exchange was still going on
};

// The panels the first byte chooses from: every panel the factory can build, in dispatch order.
QStringList fuzzedPanels();

// The fuzz target. Needs no QApplication of its own (one is made, offscreen, on first use).
void runRepliesOnce(const std::uint8_t* data, std::size_t size);
RunResult runInput(const QByteArray& input);

QByteArray makeInput(const QString& panel, std::uint8_t flags, const QList<QByteArray>& replies);

// Seeds: each panel run against a simulated module of its model, with the replies the module gave.
struct Seed {
    QString name; // panel name, then "-" and the variant
    QByteArray input;
};
QList<Seed> simulatedSeeds();

// Waits of the tool (event loops) end at once while inputs run; this brings back real waits.
void restoreWaits();

} // namespace qd::fuzz
