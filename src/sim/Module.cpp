/*
 * Simulates one Modbus RTU slave: answer() takes a whole request frame, dispatches on the function
 * byte (3 reads registers, 6 and 16 write them, 5 and 15 write coils, 0xCE calibrates) and returns
 * the reply with its CRC, an exception frame, or nothing. Reads pass through readRegister in a
 * fixed order: pinned values, live values from a subclass, stored registers, the identity block,
 * then the general settings. Writes try the identity block, then the settings, and then only
 * registers already stored. Calibration replies are looked up by the longest matching prefix, and
 * each prefix steps through its own list of lengths.
 */
#include "sim/Module.h"

#include "link/ModbusCrc.h"

namespace qd::sim {
namespace {
// The same eight-register identity block answers at each of these starts, so reads and writes at
// any of them reach the same fields.
constexpr int kIdentityStarts[] = {0x0050, 0x00F0, 0x0203};
// Indexed by baud code, so code 1 (the default baudCode_) gives 9600 and code 3 gives 38400.
constexpr int kBauds[] = {115200, 9600, 19200, 38400, 2400, 4800, 9600, 19200, 38400, 57600};

// Big-endian word from the bytes at `at` and `at + 1`; callers check the size first. For example,
// bytes 0x01 0x2C give 300.
quint16 word(const QByteArray& b, int at) {
    return static_cast<quint16>((static_cast<quint8>(b[at]) << 8) | static_cast<quint8>(b[at + 1]));
}
void putWord(QByteArray& b, quint16 w) {
    b.append(static_cast<char>(w >> 8));
    b.append(static_cast<char>(w & 0xFF));
}
} // namespace

// Any code outside 0-9, including one written raw through the identity block, falls back to 9600.
int baudForCode(int code) {
    return code >= 0 && code < 10 ? kBauds[code] : 9600;
}

Module::Module(int address, const QString& model, quint16 voltageRange, quint16 currentRange)
    : address_(address), model_(model), vRange_(voltageRange), iRange_(currentRange) {
    // Firmware does not change with the model text written later.
    for (const char* family : {"MQ17", "MQ28", "MQ35", "MQ46", "MQ52", "MQ64"})
        if (model.startsWith(QLatin1String(family))) uploads_ = true;
}

// The `& 3` keeps the index inside the four entries, so baud code 1 with parity code 2 gives
// "9600,e,8,1".
QString Module::lineText() const {
    static const char* parities[] = {"n,8,1", "o,8,1", "e,8,1", "n,8,2"};
    return QStringLiteral("%1,%2").arg(baudForCode(baudCode_)).arg(QLatin1String(parities[parityCode_ & 3]));
}

std::optional<quint16> Module::storedRegister(int reg) const {
    if (regs_.contains(reg)) return regs_.value(reg);
    return std::nullopt;
}

// A negative count repeats the fault on every answer, a positive count clears it after the last
// use, and zero gives none. For example, setFault(Fault::Short, 2) returns Short twice and then
// None.
Fault Module::takeFault() {
    if (fault_ == Fault::None || faultTimes_ == 0) return Fault::None;
    const Fault f = fault_;
    if (faultTimes_ > 0 && --faultTimes_ == 0) fault_ = Fault::None;
    return f;
}

// k is the offset inside a block. Offsets 5-7 return the model text as two Latin-1 characters per
// register, high byte first, padded with NULs or cut to six characters. For example, model "ABCD"
// gives 0x4344 at offset 6 and 0 at offset 7.
std::optional<quint16> Module::identityRegister(int reg) const {
    for (int start : kIdentityStarts) {
        const int k = reg - start;
        if (k < 0 || k > 7) continue;
        const QByteArray chars = model_.toLatin1().leftJustified(6, '\0', true);
        switch (k) {
        case 0:
            return static_cast<quint16>(address_);
        case 1:
            return static_cast<quint16>(baudCode_);
        case 2:
            return static_cast<quint16>(parityCode_);
        case 3:
            return vRange_;
        case 4:
            return iRange_;
        default:
            return static_cast<quint16>((static_cast<quint8>(chars[2 * (k - 5)]) << 8) |
                                        static_cast<quint8>(chars[2 * (k - 5) + 1]));
        }
    }
    return std::nullopt;
}

// Accepts any register inside a block, so later handlers never see it. The address keeps its low
// byte, the parity code is masked to 0-3 and the baud code is stored as written. A model write
// replaces two characters of the padded six, then cuts the text at the first NUL, so writing 0 at
// offset 6 of "ABCDEF" leaves "AB".
bool Module::writeIdentity(int reg, quint16 value) {
    for (int start : kIdentityStarts) {
        const int k = reg - start;
        if (k < 0 || k > 7) continue;
        QByteArray chars = model_.toLatin1().leftJustified(6, '\0', true);
        switch (k) {
        case 0:
            address_ = value & 0xFF;
            break;
        case 1:
            baudCode_ = value;
            break;
        case 2:
            parityCode_ = value & 3;
            break;
        case 3:
            vRange_ = value;
            break;
        case 4:
            iRange_ = value;
            break;
        default:
            chars[2 * (k - 5)] = static_cast<char>(value >> 8);
            chars[2 * (k - 5) + 1] = static_cast<char>(value & 0xFF);
            model_ = QString::fromLatin1(chars.left(chars.indexOf('\0') < 0 ? 6 : chars.indexOf('\0')));
        }
        return true;
    }
    return false;
}

// Only a model of exactly four characters maps 0x0021/0x0022 to characters 0-1 and 2-3 and
// 0x0024/0x0025 to the ranges. Any other register, 0x0023 included, falls through to the general
// settings below.
std::optional<quint16> Module::settingRegister(int reg) const {
    if (model_.size() == 4) {
        // Four-character models keep their code and ranges in a block of their own.
        const QByteArray chars = model_.toLatin1();
        switch (reg) {
        case 0x0021:
        case 0x0022: {
            const int k = 2 * (reg - 0x0021);
            return static_cast<quint16>((static_cast<quint8>(chars[k]) << 8) |
                                        static_cast<quint8>(chars[k + 1]));
        }
        case 0x0024:
            return vRange_;
        case 0x0025:
            return iRange_;
        }
    }
    switch (reg) {
    case 0x004E:
    case 0x00EE:
        return static_cast<quint16>(zeroSuppression_);
    case 0x004F:
    case 0x00EF:
        return static_cast<quint16>(responseCode_);
    case 0x0058:
        // Upload families answer 0x0058 with the upload interval and others with the version. On
        // other families 0x0059 breaks out to nullopt, so a read there gets exception 02 unless it
        // is stored or pinned.
        return uploads_ ? static_cast<quint16>(uploadInterval_) : version_;
    case 0x0059:
        if (uploads_) return static_cast<quint16>(uploadCount_);
        break;
    case 0x00F8:
        return version_;
    }
    return std::nullopt;
}

// Mirrors settingRegister's map. Returning false lets writeRegister go on to the stored registers.
bool Module::writeSetting(int reg, quint16 value) {
    if (model_.size() == 4) {
        switch (reg) {
        case 0x0021:
        case 0x0022: {
            QByteArray chars = model_.toLatin1();
            const int k = 2 * (reg - 0x0021);
            chars[k] = static_cast<char>(value >> 8);
            chars[k + 1] = static_cast<char>(value & 0xFF);
            model_ = QString::fromLatin1(chars);
            return true;
        }
        case 0x0024:
            vRange_ = value;
            return true;
        case 0x0025:
            iRange_ = value;
            return true;
        }
    }
    switch (reg) {
    case 0x004E:
    case 0x00EE:
        zeroSuppression_ = value;
        return true;
    case 0x004F:
    case 0x00EF:
        responseCode_ = value;
        return true;
    case 0x0058:
        // The version is read-only; only the upload interval takes a write here.
        if (!uploads_) return false;
        uploadInterval_ = value;
        return true;
    case 0x0059:
        if (!uploads_) return false;
        uploadCount_ = value;
        return true;
    }
    return false;
}

// No live values by default; modules that measure override this.
std::optional<quint16> Module::liveRegister(int, double) const {
    return std::nullopt;
}

// Because of this order, a pin overrides everything, and a stored register at an identity or
// settings address hides the computed value.
std::optional<quint16> Module::readRegister(int reg, double seconds) const {
    if (pins_.contains(reg)) return pins_.value(reg);
    if (auto live = liveRegister(reg, seconds)) return live;
    if (regs_.contains(reg)) return regs_.value(reg);
    if (auto v = identityRegister(reg)) return v;
    return settingRegister(reg);
}

// The identity block and the settings come first, so they take writes even where setRegister
// stored a value. An unknown register is refused, which answer() turns into exception 02. A write
// never creates a new stored register.
bool Module::writeRegister(int reg, quint16 value) {
    if (writeIdentity(reg, value)) return true;
    if (writeSetting(reg, value)) return true;
    if (!regs_.contains(reg)) return false;
    regs_[reg] = value;
    return true;
}

bool Module::writeCoil(int n, bool on) {
    coils_[n] = on;
    return true;
}

// The prefix starts at the function byte, matching calibrationReplyLength, which drops the
// address.
void Module::setCalibrationReply(quint8 group, quint8 code, int length) {
    QByteArray prefix;
    prefix.append(static_cast<char>(0xCE));
    prefix.append(static_cast<char>(group));
    prefix.append(static_cast<char>(code));
    setCalibrationReply(prefix, length);
}

void Module::setCalibrationReply(const QByteArray& prefix, int length) {
    setCalibrationReplies(prefix, {length});
}

// Setting an existing prefix again replaces its lengths and restarts its sequence at the first
// length.
void Module::setCalibrationReplies(const QByteArray& prefix, const QList<int>& lengths) {
    for (CalibrationReply& r : calReplies_) {
        if (r.prefix == prefix) {
            r = {prefix, lengths, 0};
            return;
        }
    }
    calReplies_.append({prefix, lengths, 0});
}

// Drops the address so that prefixes beginning with 0xCE line up. On equal prefix lengths the
// entry added first wins. The index is clamped to the last length, so lengths {12, 4} answer 12,
// then 4 every time after that. With no match, or an empty list, the reply is 8 bytes.
int Module::calibrationReplyLength(const QByteArray& request) {
    const QByteArray body = request.mid(1);
    CalibrationReply* best = nullptr;
    for (CalibrationReply& r : calReplies_)
        if (body.startsWith(r.prefix) && (!best || r.prefix.size() > best->prefix.size())) best = &r;
    if (!best || best->lengths.isEmpty()) return 8;
    const int length = best->lengths.value(qMin(best->answered, best->lengths.size() - 1));
    ++best->answered;
    return length;
}

// The length counts the whole frame, CRC included. The reply keeps up to four request bytes
// (address, 0xCE, group, code) and fills positions up to length − 2 with their own index. For
// length 8 that gives the four request bytes, then 0x04 and 0x05, and answer() adds the CRC. A
// length of 0 or less means no reply.
QByteArray Module::calibrate(const QByteArray& request) {
    const int length = calibrationReplyLength(request);
    if (length <= 0) return {};
    QByteArray reply = request.left(qMin(4, length));
    // Stand-in coefficients: a recognisable ramp.
    for (int i = reply.size(); i < length - 2; ++i)
        reply.append(static_cast<char>(i & 0xFF));
    // For lengths 1-3 this trims the request bytes as well, so length 3 leaves only the address.
    return reply.left(qMax(0, length - 2));
}

// Three bytes without CRC; withCrc in answer() makes the five-byte exception frame.
QByteArray Module::exception(quint8 address, quint8 function, quint8 code) {
    QByteArray e;
    e.append(static_cast<char>(address));
    e.append(static_cast<char>(function | 0x80));
    e.append(static_cast<char>(code));
    return e;
}

QByteArray Module::answer(const QByteArray& request, double seconds) {
    // Four bytes is the least room for an address, a function and the CRC; the last two bytes are
    // taken as the CRC and dropped.
    if (request.size() < 4) return {};
    const quint8 addr = static_cast<quint8>(request[0]);
    const quint8 fn = static_cast<quint8>(request[1]);
    const QByteArray pdu = request.left(request.size() - 2); // CRC is not checked, as on the real line
    QByteArray reply;
    switch (fn) {
    case 3: {
        if (pdu.size() < 6) return {};
        const int start = word(pdu, 2);
        const int count = word(pdu, 4);
        // Keeps the byte count, 2 × count, within one byte: 125 registers give 250.
        if (count < 1 || count > 125) return withCrc(exception(addr, fn, 3));
        reply.append(static_cast<char>(addr));
        reply.append(static_cast<char>(fn));
        reply.append(static_cast<char>(2 * count));
        // One unreadable register anywhere in the range turns the whole read into exception 02,
        // and the partial reply is dropped.
        for (int r = start; r < start + count; ++r) {
            const auto v = readRegister(r, seconds);
            if (!v) return withCrc(exception(addr, fn, 2));
            putWord(reply, *v);
        }
        break;
    }
    case 6:
        if (pdu.size() < 6) return {};
        if (!writeRegister(word(pdu, 2), word(pdu, 4))) return withCrc(exception(addr, fn, 2));
        reply = pdu;
        break;
    case 16: {
        if (pdu.size() < 7) return {};
        const int start = word(pdu, 2);
        const int count = word(pdu, 4);
        // Data words start after the byte count at offset 6, which itself is not read. Writes go
        // in order, so a refusal partway leaves the earlier registers written.
        if (pdu.size() < 7 + 2 * count) return withCrc(exception(addr, fn, 3));
        for (int k = 0; k < count; ++k)
            if (!writeRegister(start + k, word(pdu, 7 + 2 * k))) return withCrc(exception(addr, fn, 2));
        reply = pdu.left(6);
        break;
    }
    case 5:
        if (pdu.size() < 6) return {};
        // Only 0xFF00 switches the coil on; any other value switches it off.
        writeCoil(word(pdu, 2), word(pdu, 4) == 0xFF00);
        reply = pdu;
        break;
    case 15: {
        if (pdu.size() < 7) return {};
        const int start = word(pdu, 2);
        const int count = word(pdu, 4);
        // Bits go least significant first from byte 7, so with count 10 coil start + 9 is bit 1 of
        // byte 8. The loop stops at the end of the frame, so a short frame writes only the coils
        // it carries.
        for (int k = 0; k < count && 7 + k / 8 < pdu.size(); ++k)
            writeCoil(start + k, (static_cast<quint8>(pdu[7 + k / 8]) >> (k % 8)) & 1);
        reply = pdu.left(6);
        break;
    }
    // The PDU still starts with the address here; an empty result from calibrate() means no answer
    // at all.
    case 0xCE:
        if (pdu.size() < 4) return {};
        reply = calibrate(pdu);
        if (reply.isEmpty()) return {};
        break;
    default:
        // An unknown function gets exception 01.
        return withCrc(exception(addr, fn, 1));
    }
    return withCrc(reply);
}

} // namespace qd::sim
