// Host/Gui/GuiNotify.cpp - the desktop's notifications through Qt's D-Bus
// module.
#include "GuiNotify.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

#include <cstdlib>

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const int kReplyMs = 1000;

// A session bus that is already there: libdbus would otherwise start one
// ("autolaunch:") just to find no notification server on it.
bool sessionBusExists() {
  const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && QFileInfo(QString::fromLocal8Bit(runtime) + QStringLiteral("/bus")).exists();
}

}  // namespace

bool guiNotify(const QString &summary, const QString &body) {
  if (!sessionBusExists()) return false;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kService)).value()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kService), QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
  // (-1: the server's own).
  call << QStringLiteral("print-dialog") << 0u << QStringLiteral("printer") << summary << body << QStringList()
       << QVariantMap() << -1;
  QDBusMessage reply = bus.call(call, QDBus::Block, kReplyMs);
  return reply.type() == QDBusMessage::ReplyMessage;
}
