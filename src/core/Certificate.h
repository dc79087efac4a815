#pragma once
#include "core/Verification.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace qd {

// The full record of a session, as the certificate's JSON file holds it: header, module identity, boxes,
// every point with the raw tick texts used and what was judged from them, calibrations, tool version.
QJsonObject certificateJson(const VerificationSession& session, const QDateTime& written);
// Those bytes as written (the PDF's foot carries their SHA-256).
QByteArray certificateJsonBytes(const VerificationSession& session, const QDateTime& written);

// "<model>_<serial>_<yyyyMMdd-HHmmss>", with whatever a file name cannot hold on any system replaced.
QString certificateBaseName(const QString& model, const QString& serial, const QDateTime& at);

struct CertificateFiles {
    QString json; // empty: not written
    QString pdf;  // empty: not written
};
// Both files in `folder`, named after the session's model and serial and the time.
CertificateFiles certificateFiles(const QString& folder, const VerificationSession& session,
                                  const QDateTime& at);

// The PDF: A4, the verdict first, failed boxes and points first, one table per point, the calibrations,
// and `jsonSha256` (hex) at the foot of every page.
QByteArray certificatePdf(const VerificationSession& session, const QDateTime& written,
                          const QString& jsonSha256);

// Writes the files named: each appears whole under its name or not at all, and when one cannot be written
// neither is left behind. False with the reason (the path and the system's word) when that happens.
// `sha256` gets the hex SHA-256 of the JSON bytes.
bool writeCertificate(const VerificationSession& session, const CertificateFiles& files,
                      const QDateTime& written, QString* why, QString* sha256 = nullptr);

} // namespace qd
