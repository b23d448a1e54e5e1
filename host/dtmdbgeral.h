#pragma once

#include "calehost_export.h"

#include <QSqlDatabase>
#include <QString>

// The shell's shared read-only database connection ("sqlite:PATH" or
// "postgresql://user[:password]@host:port/db", the forms the server takes).
class CALEHOST_EXPORT dtmDBGeral
{
public:
    static inline const QString ConnectionName = QStringLiteral("dtmDBGeral");

    // Opens the connection read-only, replacing any open one; false with the reason on failure.
    static bool Open(const QString &url, QString *error = nullptr);
    // Closes and removes the connection.
    static void Close();
    static bool IsOpen();
    // The connection; invalid when it was never opened.
    static QSqlDatabase Database();
    static QString Url();
};
