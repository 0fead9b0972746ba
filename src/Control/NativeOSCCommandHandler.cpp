/*
 * Carries out OSC commands whose address starts with "/quorvel/". handle() splits the address into
 * segments, picks the command by the first one and passes channel and automation commands on to
 * their own methods, which find their item by number or slug in a fresh copy of the
 * configuration's lists. Actions go to the effects object and answers go through reply(), which
 * posts them to the main thread together with the hold of the current command. The configuration
 * source, effects and reply sender are set from outside; without one of them, the commands that
 * need it quietly do less.
 */
#include "Control/NativeOSCCommandHandler.h"

#include "CommonHelpers/CanonicalText.h"
#include "CommonHelpers/MainThread.h"
#include "Control/ActivityLog.h"
#include "Logging/Logging.h"
#include "Model/SessionConfiguration.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopedValueRollback>

namespace quorvel {
namespace {

// The logger is created on first use and then kept, so nothing depends on the logging setup being
// ready during static initialisation.
const auto& nativeOscLogger() {
  static const auto instance = Logging::logger("Native OSC");
  return instance;
}

// The closing slash is part of the prefix, so an address such as "/quorvelx/ping" is not taken for
// a native command.
const QString kRoot = QStringLiteral("/quorvel/");

// Gives an empty string past the end, so callers can fetch an optional verb without checking the
// segment count first. The index must not be negative.
QString at(const QStringList& list, qsizetype index) { return index < list.size() ? list[index] : QString(); }

}  // namespace

NativeOSCCommandHandler::NativeOSCCommandHandler(QObject* parent) : QObject(parent) {}

void NativeOSCCommandHandler::setActivityLog(ActivityLog* log) { activityLog_ = log; }

// The returned function holds the helper weakly, so a stored sender does not keep it alive. If the
// helper is gone, the message is dropped but `done` still runs, with a default Result, so the
// caller is not left waiting.
NativeOSCCommandHandler::ReplySender NativeOSCCommandHandler::replyThrough(std::weak_ptr<OSCHelper> helper) {
  return [helper](const OSCMessage& reply, const QString& host, std::uint16_t port, ReplyDone done) {
    auto strong = helper.lock();
    if (!strong) {
      if (done) done({});
      return;
    }
    OSCDestination destination;
    destination.name = QStringLiteral("reply");
    destination.host = host;
    destination.port = port;
    destination.transport = OSCTransport::udp;
    destination.isEnabled = true;
    strong->send(reply, destination, std::move(done));
  };
}

// The result is used both for matching and in replies, so a change here changes which addresses
// work. "Main Stage #2" gives "main-stage-2"; "A & B" gives "a--b", since both blanks become "-"
// before the "&" is dropped. Different names can share a slug, and a name made only of symbols
// gives an empty one.
QString NativeOSCCommandHandler::slug(const QString& name) {
  const QString lowered = name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
  QString result;
  // Walks whole code points rather than UTF-16 units, so a letter stored as a surrogate pair is
  // judged and kept as one character.
  for (char32_t c : lowered.toUcs4()) {
    if (c == U'-' || QChar::isLetterOrNumber(c)) result.append(QString::fromUcs4(&c, 1));
  }
  return result;
}

std::vector<NativeOSCCommandHandler::Item> NativeOSCCommandHandler::items() const {
  std::vector<Item> list;
  // The source is asked on each call, so the list follows a change of the active configuration.
  // The pointer is used only within this call.
  const SessionConfiguration* configuration = configuration_ ? configuration_() : nullptr;
  if (!configuration) return list;
  for (const auto& item : configuration->channels()) list.push_back({item.id(), item.name(), item.isGroup()});
  return list;
}

// Returns copies, so an automation picked from the list stays valid while it runs, even if the run
// changes the configuration.
std::vector<QVAutomation> NativeOSCCommandHandler::automations() const {
  const SessionConfiguration* configuration = configuration_ ? configuration_() : nullptr;
  if (!configuration) return {};
  return {configuration->automations().begin(), configuration->automations().end()};
}

// Finds an entry by its number, counted from 1, or else by the slug of its name, and returns its
// index counted from 0. In a list of three, "2" gives index 1. A number out of range falls through
// to the slugs, so "5" can still find an entry named "5", but an entry named "2" is hidden by the
// second position.
template <typename T, typename NameOf>
std::optional<std::size_t> NativeOSCCommandHandler::lookup(const std::vector<T>& list, const QString& identifier,
                                                          NameOf nameOf) {
  static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
  if (decimal.match(identifier).hasMatch()) {
    bool ok = false;
    // `ok` is false when the digits do not fit in 64 bits; such text is then tried as a slug too.
    const qlonglong n = identifier.toLongLong(&ok);
    if (ok && n >= 1 && n <= qlonglong(list.size())) return std::size_t(n - 1);
  }
  // The identifier is only lowered, not turned into a slug, so "Main-Stage" matches but "Main
  // Stage" does not. With equal slugs the first entry wins.
  const QString wanted = identifier.toLower();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (sameCanonicalText(slug(nameOf(list[i])), wanted)) return i;
  return std::nullopt;
}

bool NativeOSCCommandHandler::handle(const QString& address, const std::vector<OSCArgument>& arguments,
                                     const QString& senderHost, std::uint16_t senderPort, OSCCommandOrigin origin,
                                     const OSCReplyHold& replyHold) {
  if (!address.startsWith(kRoot)) return false;
  // A command may run an automation that brings another command here before this one is done.
  const QScopedValueRollback<OSCReplyHold> held(replyHold_, replyHold);
  // Empty parts are skipped, so doubled or trailing slashes do not matter:
  // "/quorvel//channel/next/" gives "channel" and "next".
  const QStringList segments = address.mid(kRoot.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (segments.isEmpty()) return false;
  // Logged before the command word is checked, so unknown commands show up in the activity log
  // too.
  if (activityLog_)
    activityLog_->append(ActivityLogEntry::Category::osc, ActivityLogEntry::Direction::receive,
                         QStringLiteral("Native: ") + address);

  const QString& command = segments[0];
  const QStringList rest = segments.mid(1);
  const QString verb = at(rest, 0);
  // May be null. The commands are then still recognised and return true, but have no effect.
  auto* effects = effects_.get();

  if (sameCanonicalText(command, QStringLiteral("channel"))) {
    handleChannel(rest, arguments, senderHost, senderPort, origin);
    return true;
  }
  if (sameCanonicalText(command, QStringLiteral("scroll"))) {
    // A command word without its verb is ignored without a log entry, yet counts as handled; a
    // wrong verb is logged and counts as handled as well.
    if (rest.isEmpty()) return true;
    if (sameCanonicalText(verb, QStringLiteral("up"))) {
      if (effects) effects->scrollTranscriptUp();
    } else if (sameCanonicalText(verb, QStringLiteral("down"))) {
      if (effects) effects->scrollTranscriptDown();
    } else if (sameCanonicalText(verb, QStringLiteral("current"))) {
      if (effects) effects->scrollTranscriptToCurrent();
    } else {
      nativeOscLogger()->error("Unknown scroll direction: {}", verb.toStdString());
    }
    return true;
  }
  if (sameCanonicalText(command, QStringLiteral("window"))) {
    if (rest.isEmpty()) return true;
    if (sameCanonicalText(verb, QStringLiteral("show"))) {
      if (effects) effects->showWindow();
    } else if (sameCanonicalText(verb, QStringLiteral("hide"))) {
      if (effects) effects->hideWindow();
    } else {
      nativeOscLogger()->error("Unknown window verb: {}", verb.toStdString());
    }
    return true;
  }
  if (sameCanonicalText(command, QStringLiteral("font"))) {
    if (rest.isEmpty()) return true;
    if (sameCanonicalText(verb, QStringLiteral("increase"))) {
      if (effects) effects->increaseFontSize();
    } else if (sameCanonicalText(verb, QStringLiteral("decrease"))) {
      if (effects) effects->decreaseFontSize();
    } else {
      nativeOscLogger()->error("Unknown font verb: {}", verb.toStdString());
    }
    return true;
  }
  if (sameCanonicalText(command, QStringLiteral("automation"))) {
    handleAutomation(rest, arguments, senderHost, senderPort, origin);
    return true;
  }
  // This and the two commands after it take no further segments: "/quorvel/flash/now" fails the
  // isEmpty test and ends up as an unknown command with the result false.
  if (rest.isEmpty() && sameCanonicalText(command, QStringLiteral("flash"))) {
    OSCFlashRequest flash;
    // Each argument is used only if it is present and has the expected type; otherwise the field
    // keeps the default of OSCFlashRequest. A duration sent as int32 is therefore ignored, without
    // affecting the text or the repeats.
    if (arguments.size() >= 1 && arguments[0].asString()) flash.text = *arguments[0].asString();
    if (arguments.size() >= 2 && arguments[1].asFloat32()) flash.duration = double(*arguments[1].asFloat32());
    // Keeps the repeats within 1 to 10: 0 becomes 1 and 50 becomes 10.
    if (arguments.size() >= 3 && arguments[2].asInt32()) flash.repeats = std::clamp(*arguments[2].asInt32(), 1, 10);
    if (effects) effects->flashWindow(flash);
    return true;
  }
  if (rest.isEmpty() && sameCanonicalText(command, QStringLiteral("ping"))) {
    reply(QStringLiteral("/quorvel/pong"), {OSCArgument::int32(1)}, senderHost, senderPort);
    return true;
  }
  if (rest.isEmpty() && sameCanonicalText(command, QStringLiteral("version"))) {
    const QString version = QCoreApplication::applicationVersion();
    reply(QStringLiteral("/quorvel/version/reply"),
          {OSCArgument::string(version.isEmpty() ? QStringLiteral("unknown") : version)}, senderHost, senderPort);
    return true;
  }
  nativeOscLogger()->error("Unknown native command: {}", address.toStdString());
  return false;
}

// Tests the fixed words first and only then treats the segment as a number or slug. A channel
// whose slug is "next" or "list" can therefore be reached only by its number, and a new fixed word
// here would hide channels of that name in the same way.
void NativeOSCCommandHandler::handleChannel(const QStringList& rest, const std::vector<OSCArgument>& arguments,
                                            const QString& host, std::uint16_t port, OSCCommandOrigin origin) {
  if (rest.isEmpty()) return;
  auto* effects = effects_.get();
  const QString& word = rest[0];
  const QString verb = at(rest, 1);
  // Points into `arguments` and is null when the first argument is missing or not a string; the
  // send commands then do nothing.
  const QString* firstText = arguments.empty() ? nullptr : arguments[0].asString();

  if (sameCanonicalText(word, QStringLiteral("next"))) {
    if (effects) effects->selectNextChannel();
    return;
  }
  if (sameCanonicalText(word, QStringLiteral("previous"))) {
    if (effects) effects->selectPreviousChannel();
    return;
  }
  if (sameCanonicalText(word, QStringLiteral("count"))) {
    reply(QStringLiteral("/quorvel/channel/count/reply"), {OSCArgument::int32(std::int32_t(items().size()))}, host, port);
    return;
  }
  if (sameCanonicalText(word, QStringLiteral("list"))) {
    const auto list = items();
    // One reply per item with its number, slug, name and kind. The number is the one lookup()
    // accepts, so a client can use it in its next address for as long as the list keeps its order.
    for (std::size_t i = 0; i < list.size(); ++i) {
      reply(QStringLiteral("/quorvel/channel/list/reply"),
            {OSCArgument::int32(std::int32_t(i + 1)), OSCArgument::string(slug(list[i].name)),
             OSCArgument::string(list[i].name),
             OSCArgument::string(list[i].isGroup ? QStringLiteral("group") : QStringLiteral("channel"))},
            host, port);
    }
    // Closes the listing with the item count, so the receiver can tell when it has everything; an
    // empty list gives just this message with 0.
    reply(QStringLiteral("/quorvel/channel/list/end"), {OSCArgument::int32(std::int32_t(items().size()))}, host, port);
    return;
  }
  if (sameCanonicalText(word, QStringLiteral("all"))) {
    // "all" takes only clear and mark. Sending text to every channel is not offered, so "all/send"
    // is logged as an unknown verb.
    if (rest.size() < 2) return;
    if (sameCanonicalText(verb, QStringLiteral("clear"))) {
      if (effects) effects->clearTranscript(OSCCommandTarget::all());
    } else if (sameCanonicalText(verb, QStringLiteral("mark"))) {
      if (effects) effects->markTranscriptAsRead(OSCCommandTarget::all());
    } else {
      nativeOscLogger()->error("Unknown channel/all verb: {}", verb.toStdString());
    }
    return;
  }
  if (sameCanonicalText(word, QStringLiteral("selected"))) {
    if (rest.size() < 2) return;
    if (sameCanonicalText(verb, QStringLiteral("send"))) {
      if (firstText && effects) effects->sendTextToChannel(OSCCommandTarget::selected(), *firstText, origin);
    } else if (sameCanonicalText(verb, QStringLiteral("clear"))) {
      if (effects) effects->clearTranscript(OSCCommandTarget::selected());
    } else if (sameCanonicalText(verb, QStringLiteral("mark"))) {
      if (effects) effects->markTranscriptAsRead(OSCCommandTarget::selected());
    } else {
      nativeOscLogger()->error("Unknown channel/selected verb: {}", verb.toStdString());
    }
    return;
  }
  if (rest.size() < 2) return;  // an identifier without a verb
  const auto list = items();
  // The index is valid only for this copy of the list, which is why the item is read from `list`
  // and not from a new call of items().
  const auto index = lookup(list, word, [](const Item& item) { return item.name; });
  if (!index) {
    nativeOscLogger()->error("Item not found: {}", word.toStdString());
    return;
  }
  const Item& item = list[*index];
  // The effects get the item's id rather than its position, so the target does not depend on the
  // order of the list.
  const auto target = OSCCommandTarget::channel(item.id);
  if (sameCanonicalText(verb, QStringLiteral("send"))) {
    if (firstText && effects) effects->sendTextToChannel(target, *firstText, origin);
  } else if (sameCanonicalText(verb, QStringLiteral("clear"))) {
    if (effects) effects->clearTranscript(target);
  } else if (sameCanonicalText(verb, QStringLiteral("mark"))) {
    if (effects) effects->markTranscriptAsRead(target);
  } else if (sameCanonicalText(verb, QStringLiteral("select"))) {
    if (effects) effects->selectChannel(item.id);
  } else if (sameCanonicalText(verb, QStringLiteral("name"))) {
    // Works out the number for the reply address by id, counted from 1. A request by slug thus
    // learns the number as well: the third item answers at "/quorvel/channel/3/name/reply".
    std::size_t position = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].id == item.id) {
        position = i + 1;
        break;
      }
    }
    reply(QStringLiteral("/quorvel/channel/%1/name/reply").arg(position),
          {OSCArgument::string(slug(item.name)), OSCArgument::string(item.name)}, host, port);
  } else {
    nativeOscLogger()->error("Unknown channel verb: {}", verb.toStdString());
  }
}

// Handles two ways to trigger: "automation/trigger" with the name as a string argument, and
// "automation/<number or slug>/trigger". The fixed words trigger, count and list come first, so
// automations with those slugs can be addressed only by number or through the argument form.
void NativeOSCCommandHandler::handleAutomation(const QStringList& rest, const std::vector<OSCArgument>& arguments,
                                               const QString& host, std::uint16_t port, OSCCommandOrigin origin) {
  if (rest.isEmpty()) return;
  const QString& word = rest[0];
  const QString verb = at(rest, 1);
  auto nameOf = [](const QVAutomation& automation) { return QString::fromStdString(automation.name()); };

  if (sameCanonicalText(word, QStringLiteral("trigger"))) {
    if (arguments.empty() || !arguments[0].asString()) return;
    const QString wanted = *arguments[0].asString();
    const auto list = automations();
    // Points into `list`, so the list has to outlive the run() call below.
    const QVAutomation* found = nullptr;
    for (const auto& automation : list) {
      if (sameCanonicalText(nameOf(automation), wanted)) {
        found = &automation;
        break;
      }
    }
    // The slugs are compared only after the whole list has been searched by name. A later
    // automation with the wanted name therefore wins over an earlier one that merely shares its
    // slug.
    if (!found) {
      const QString wantedSlug = slug(wanted);
      for (const auto& automation : list) {
        if (sameCanonicalText(slug(nameOf(automation)), wantedSlug)) {
          found = &automation;
          break;
        }
      }
    }
    if (found) run(*found, origin);
    else nativeOscLogger()->error("Automation not found: {}", wanted.toStdString());
    return;
  }
  if (sameCanonicalText(word, QStringLiteral("count"))) {
    reply(QStringLiteral("/quorvel/automation/count/reply"), {OSCArgument::int32(std::int32_t(automations().size()))},
          host, port);
    return;
  }
  if (sameCanonicalText(word, QStringLiteral("list"))) {
    const auto list = automations();
    for (std::size_t i = 0; i < list.size(); ++i) {
      reply(QStringLiteral("/quorvel/automation/list/reply"),
            {OSCArgument::int32(std::int32_t(i + 1)), OSCArgument::string(slug(nameOf(list[i]))),
             OSCArgument::string(nameOf(list[i]))},
            host, port);
    }
    reply(QStringLiteral("/quorvel/automation/list/end"), {OSCArgument::int32(std::int32_t(automations().size()))},
          host, port);
    return;
  }
  // A single segment that is none of the fixed words names an automation without a verb, or is a
  // mistyped word; unlike the channel commands, this is logged.
  if (rest.size() < 2) {
    nativeOscLogger()->error("Unknown automation command: {}", word.toStdString());
    return;
  }
  const auto list = automations();
  const auto index = lookup(list, word, nameOf);
  // The lookup result is checked inside each verb, because a missing automation is logged for
  // trigger but passed over for name.
  if (sameCanonicalText(verb, QStringLiteral("trigger"))) {
    if (index) run(list[*index], origin);
    else nativeOscLogger()->error("Automation not found by slug: {}", word.toStdString());
  } else if (sameCanonicalText(verb, QStringLiteral("name"))) {
    if (!index) return;
    const auto& automation = list[*index];
    std::size_t position = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Finds the number by identifier, counted from 1, as the channel name reply does.
      if (list[i].identifier().string() == automation.identifier().string()) {
        position = i + 1;
        break;
      }
    }
    reply(QStringLiteral("/quorvel/automation/%1/name/reply").arg(position),
          {OSCArgument::string(slug(nameOf(automation))), OSCArgument::string(nameOf(automation))}, host, port);
  } else {
    nativeOscLogger()->error("Unknown automation verb: {}", verb.toStdString());
  }
}

void NativeOSCCommandHandler::run(const QVAutomation& automation, OSCCommandOrigin origin) {
  if (effects_) effects_->performAutomation(automation, origin);
}

// Queues one answer to the sender. An empty host or port 0 means there is nowhere to answer, so
// the reply is dropped at once.
void NativeOSCCommandHandler::reply(const QString& address, std::vector<OSCArgument> arguments, const QString& host,
                                    std::uint16_t port) {
  if (host.isEmpty() || port == 0) return;
  OSCMessage message{address, std::move(arguments)};
  // Everything is captured by value because the posted call can outlive handle() and its
  // arguments. The hold must be copied here as well: handle() puts the previous value back into
  // replyHold_ when it returns. The sender, in contrast, is looked up when the call runs, so one
  // replaced in between is respected.
  postToMain(this, [this, message, host, port, hold = replyHold_] {
    if (!sendReply_) return;
    // The callback does not read `hold`; capturing it keeps it alive until the sender lets go of
    // the callback, and so beyond the end of the posted call.
    sendReply_(message, host, port, [hold](OSCHelper::Result result) {
      if (!result) nativeOscLogger()->error("Failed to send reply: {}", result.error().description().toStdString());
    });
  });
}

}  // namespace quorvel

#include "moc_NativeOSCCommandHandler.cpp"
