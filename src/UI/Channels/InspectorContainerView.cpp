/*
 * Shows one of three pages in a stack: a placeholder, the settings of the selected item, or a
 * sub-screen with a back button. Selection, configuration and note changes, as well as navigate
 * and back, all lead to update, which picks the page from the selection and destination_. The
 * settings and sub-screen widgets are cached under a text key naming their kind and item; a
 * matching key refreshes the widget in place, another key replaces it. Edits made in a sub-screen
 * go through bindings that look the item up by its ID and write it back whole.
 */
#include "UI/Channels/InspectorContainerView.h"

#include "Data/DataController.h"
#include "UI/Channels/ChannelConfigurationView.h"
#include "UI/Channels/FormStyle.h"
#include "UI/Channels/GroupConfigurationView.h"
#include "UI/Channels/IconPickerView.h"
#include "UI/Channels/ItemHandle.h"
#include "UI/Channels/KeywordEditors.h"
#include "UI/Helpers/ElidedLabel.h"
#include "UI/Icons/SymbolSet.h"
#include "UI/Shell/MainWindowViewModel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quorvel {

namespace {

QString idText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// The keyword list of the item behind a handle of either kind.
struct KeywordAccess {
  // Both work on the whole list: get returns a copy, and a change takes effect once the list is
  // handed to set.
  std::function<QList<Keyword>()> get;
  std::function<void(const QList<Keyword>&)> set;
};

// Hides whether the item is a channel or a group, so the keyword editor needs a single code path.
// The setter reads the item afresh and replaces just its keywords; writing back an item captured
// earlier would undo edits made to its other fields meanwhile.
KeywordAccess keywordAccess(DataController& data, const QUuid& itemID, bool channel) {
  if (channel) {
    auto handle = ItemHandle::channel(data, itemID);
    return {[handle] { return handle.get().keywords; },
            [handle](const QList<Keyword>& keywords) {
              auto value = handle.get();
              value.keywords = keywords;
              handle.set(value);
            }};
  }
  auto handle = ItemHandle::group(data, itemID);
  return {[handle] { return handle.get().keywords; },
          [handle](const QList<Keyword>& keywords) {
            auto value = handle.get();
            value.keywords = keywords;
            handle.set(value);
          }};
}

}  // namespace

InspectorContainerView::InspectorContainerView(DataController* data, MainWindowViewModel* viewModel,
                                               ChannelViewsServices services, QWidget* parent)
    : QWidget(parent), data_(data), viewModel_(viewModel), services_(std::move(services)) {
  setObjectName(QStringLiteral("inspectorContainer"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget;
  layout->addWidget(stack_);

  placeholder_ = new QWidget;
  placeholder_->setObjectName(QStringLiteral("noSelection"));
  auto* empty = new QVBoxLayout(placeholder_);
  empty->addStretch(1);
  auto* symbol = new QLabel;
  symbol->setAccessibleName(QStringLiteral("sidebar.right"));
  symbol->setPixmap(SymbolSet::icon(QStringLiteral("sidebar.trailing"), palette().color(QPalette::PlaceholderText), 40)
                        .pixmap(40, 40));
  empty->addWidget(symbol, 0, Qt::AlignHCenter);
  auto* title = FormStyle::plainLabel(QStringLiteral("No Selection"));
  QFont titleFont = title->font();
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  title->setFont(titleFont);
  empty->addWidget(title, 0, Qt::AlignHCenter);
  auto* description = FormStyle::plainLabel(QStringLiteral("Select a channel or group to view its settings."));
  description->setForegroundRole(QPalette::PlaceholderText);
  description->setWordWrap(true);
  description->setAlignment(Qt::AlignCenter);
  empty->addWidget(description);
  empty->addStretch(1);
  stack_->addWidget(placeholder_);

  rootScroll_ = new QScrollArea;
  rootScroll_->setWidgetResizable(true);
  rootScroll_->setFrameShape(QFrame::NoFrame);
  // Tab goes from field to field (the area scrolls to each); the area itself is no stop.
  rootScroll_->setFocusPolicy(Qt::NoFocus);
  stack_->addWidget(rootScroll_);

  subScreen_ = new QWidget;
  auto* sub = new QVBoxLayout(subScreen_);
  sub->setContentsMargins(0, 0, 0, 0);
  sub->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(11, 8, 11, 8);
  backButton_ = new QPushButton;
  backButton_->setObjectName(QStringLiteral("inspectorBack"));
  auto* backLayout = new QHBoxLayout(backButton_);
  backLayout->setContentsMargins(6, 2, 8, 2);
  backLayout->setSpacing(4);
  auto* chevron = FormStyle::plainLabel(QStringLiteral("\u2039"));
  QFont chevronFont = chevron->font();
  chevronFont.setWeight(QFont::DemiBold);
  chevron->setFont(chevronFont);
  subTitle_ = FormStyle::plainLabel();
  QFont headline = subTitle_->font();
  headline.setBold(true);
  subTitle_->setFont(headline);
  // Clicks on the chevron or the title must reach the button underneath, so neither label takes
  // mouse events itself.
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  subTitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
  backLayout->addWidget(chevron);
  backLayout->addWidget(subTitle_);
  // The button's own size hint knows nothing of the chevron and title laid out inside it:
  // its layout sets how small it may get, so the whole title always shows.
  backLayout->setSizeConstraint(QLayout::SetMinimumSize);
  chevron->setMinimumHeight(22);
  header->addWidget(backButton_);
  header->addStretch(1);
  sub->addLayout(header);
  stack_->addWidget(subScreen_);

  connect(backButton_, &QPushButton::clicked, this, &InspectorContainerView::back);
  if (viewModel_) {
    connect(viewModel_, &MainWindowViewModel::selectionChanged, this, [this] {
      // Must come before update, which chooses the page from destination_. The configuration and
      // note signals below leave destination_ alone, so an edit made in a sub-screen doesn't close
      // it.
      destination_.reset();
      update();
    });
  }
  if (data_) {
    connect(data_, &DataController::configurationChanged, this, &InspectorContainerView::update);
    connect(data_, &DataController::groupNotesChanged, this, &InspectorContainerView::update);
  }
  // Picks the first page, since no signal need arrive after construction. Without data or a view
  // model this is the placeholder.
  update();
}

void InspectorContainerView::navigate(const InspectorDestination& destination) {
  destination_ = destination;
  update();
}

void InspectorContainerView::back() {
  destination_.reset();
  update();
}

// root_ stays set while the placeholder or a sub-screen covers it, so the current page is checked
// before the cast; a cached but covered form gives null.
ChannelConfigurationView* InspectorContainerView::channelForm() const {
  return stack_->currentWidget() == rootScroll_ ? qobject_cast<ChannelConfigurationView*>(root_) : nullptr;
}

GroupConfigurationView* InspectorContainerView::groupForm() const {
  return stack_->currentWidget() == rootScroll_ ? qobject_cast<GroupConfigurationView*>(root_) : nullptr;
}

QWidget* InspectorContainerView::networkGroupSummary() const {
  return stack_->currentWidget() == rootScroll_ && root_ && root_->objectName() == QLatin1String("networkGroupSummary")
             ? root_
             : nullptr;
}

// Leaving a sub-screen keeps subContent_ cached, so its existence alone doesn't mean that it
// shows.
IconPickerView* InspectorContainerView::iconPicker() const {
  return stack_->currentWidget() == subScreen_ ? qobject_cast<IconPickerView*>(subContent_) : nullptr;
}

KeywordDetailsView* InspectorContainerView::keywordEditor() const {
  return stack_->currentWidget() == subScreen_ ? qobject_cast<KeywordDetailsView*>(subContent_) : nullptr;
}

bool InspectorContainerView::isNetworkGroup(const CommunicationGroup& group, const SessionConfiguration& configuration) {
  return configuration.isNetworkGroup(group);
}

// Brings the pane in line with the selection, the configuration and destination_. A call that
// arrives while another is running is dropped, not queued.
void InspectorContainerView::update() {
  // A write from a form announces the change while the form is still on the stack.
  if (updating_) return;
  updating_ = true;
  // The index is looked up anew each time, as positions may shift between updates. It is -1 when
  // data, view model or selection is absent, and a negative index shows the placeholder.
  const qsizetype index =
      data_ && viewModel_ && viewModel_->selection() ? data_->configuration().indexOf(*viewModel_->selection()) : -1;
  if (index < 0) {
    stack_->setCurrentWidget(placeholder_);
  } else if (!destination_) {
    showRoot(index);
  } else {
    showSubScreen(index);
  }
  // Each branch above has to reach this line: an early return would leave the flag set and block
  // all later updates.
  updating_ = false;
}

// Replaces the settings widget. QScrollArea::setWidget deletes the widget it replaces on the spot,
// hence the takeWidget first. The widget and its key change together, because showRoot relies on
// the key to know the widget's type.
void InspectorContainerView::setRoot(QWidget* widget, const QString& key) {
  if (root_) {
    // The old form may be running the handler that led here: delete it later, but keep it
    // owned so that it never outlives the pane.
    QWidget* old = rootScroll_->takeWidget();
    if (old) {
      old->hide();
      old->setParent(this);
      old->deleteLater();
    }
  }
  root_ = widget;
  rootKey_ = key;
  rootScroll_->setWidget(widget);
}

// Replaces the content under the back button. The old widget leaves the layout at once but is
// deleted later, from the event loop, so a handler of its own that is still running can finish. As
// with the root, the key must describe the widget exactly.
void InspectorContainerView::setSub(QWidget* widget, const QString& key) {
  if (subContent_) {
    subScreen_->layout()->removeWidget(subContent_);
    subContent_->deleteLater();
  }
  subContent_ = widget;
  subKey_ = key;
  // The cast holds because the constructor gives subScreen_ a QVBoxLayout; the stretch of 1 gives
  // the content the height left by the header.
  static_cast<QVBoxLayout*>(subScreen_->layout())->addWidget(widget, 1);
}

// Expects a valid index into the configuration's channels. A form for the same item is refreshed
// rather than rebuilt, so the widget being edited survives the change its own write causes.
void InspectorContainerView::showRoot(qsizetype index) {
  const auto& item = data_->configuration().channels()[index];
  const QString id = idText(item.id());
  // The explicit `this->` is needed: inside the lambda the bare name would mean the local variable
  // being declared.
  auto navigate = [this](const InspectorDestination& destination) { this->navigate(destination); };
  if (item.isChannel()) {
    const QString key = QStringLiteral("channel:") + id;
    if (rootKey_ == key && root_) {
      // The "channel:" prefix is stored with this form type alone, which is what makes the
      // static_cast valid; "group:" does the same below.
      static_cast<ChannelConfigurationView*>(root_)->refresh();
    } else {
      setRoot(new ChannelConfigurationView(ItemHandle::channelAt(*data_, index), navigate, data_, services_), key);
    }
  } else {
    const auto& group = *item.group();
    if (isNetworkGroup(group, data_->configuration())) {
      // The summary has no refresh, so it is rebuilt on each update without comparing keys. Its
      // own prefix also makes a group that stops being a network group get a new form instead of a
      // wrong cast.
      setRoot(makeNetworkGroupSummary(group), QStringLiteral("summary:") + id);
    } else {
      const QString key = QStringLiteral("group:") + id;
      if (rootKey_ == key && root_) {
        static_cast<GroupConfigurationView*>(root_)->refresh();
      } else {
        setRoot(new GroupConfigurationView(ItemHandle::groupAt(*data_, index), navigate, data_), key);
      }
    }
  }
  stack_->setCurrentWidget(rootScroll_);
}

// Builds a snapshot of the group's name, members and note. Nothing in it follows later changes;
// update replaces it as a whole.
QWidget* InspectorContainerView::makeNetworkGroupSummary(const CommunicationGroup& group) {
  auto* summary = new QWidget;
  summary->setObjectName(QStringLiteral("networkGroupSummary"));
  auto* layout = new QVBoxLayout(summary);
  auto* groupSection = FormStyle::section(QStringLiteral("Group"));
  auto* groupForm = new QFormLayout(groupSection);
  // Names come from another machine and may be of any length: each is cut with "…" and said
  // whole in its tooltip rather than widening the pane.
  auto* name = new ElidedLabel(group.name);
  name->setObjectName(QStringLiteral("groupName"));
  groupForm->addRow(FormStyle::plainLabel(QStringLiteral("Name")), name);
  layout->addWidget(groupSection);
  auto* membersSection = FormStyle::section(QStringLiteral("Members"));
  auto* members = new QVBoxLayout(membersSection);
  for (const auto& id : group.channels) {
    const auto channel = data_->configuration().channel(id);
    // A member ID that matches no channel in the configuration gets no row.
    if (!channel) continue;
    auto* row = new QHBoxLayout;
    auto* channelName = new ElidedLabel(channel->name.isEmpty() ? QStringLiteral("Channel") : channel->name);
    channelName->setObjectName(QStringLiteral("memberName"));
    row->addWidget(channelName);
    row->addStretch(1);
    // The remote name is added on the right for a member with a network source; another kind of
    // source leaves the local name alone in its row.
    if (const auto* network = std::get_if<NetworkChannelSource>(&channel->source)) {
      auto* remote = new ElidedLabel(network->channelName);
      remote->setObjectName(QStringLiteral("remoteChannelName"));
      remote->setForegroundRole(QPalette::PlaceholderText);
      row->addWidget(remote);
    }
    members->addLayout(row);
  }
  layout->addWidget(membersSection);
  if (const QString note = data_->groupNote(group.id); !note.isEmpty()) {
    auto* noteLabel = FormStyle::plainLabel(note);
    noteLabel->setObjectName(QStringLiteral("groupNote"));
    noteLabel->setWordWrap(true);
    layout->addWidget(noteLabel);
  }
  layout->addStretch(1);
  return summary;
}

void InspectorContainerView::showSubScreen(qsizetype index) {
  const auto& item = data_->configuration().channels()[index];
  // The sub-screen outlives this call, so its bindings keep the item's ID; the index could point
  // to another item after a reorder.
  const QUuid itemID = item.id();
  const bool isChannel = item.isChannel();
  if (std::holds_alternative<InspectorDestination::IconPicker>(destination_->value)) {
    subTitle_->setText(QStringLiteral("Icon"));
    const QString key = QStringLiteral("icon:") + idText(itemID);
    if (subKey_ == key && subContent_) {
      static_cast<IconPickerView*>(subContent_)->refresh();
    } else {
      // Each write fetches the current item, changes its image and stores it whole, so the other
      // fields keep their latest values. Channel and group differ just in the handle used.
      Binding<ImageRepresentable> image = isChannel
          ? Binding<ImageRepresentable>(
                [h = ItemHandle::channel(*data_, itemID)] { return h.get().image; },
                [h = ItemHandle::channel(*data_, itemID)](const ImageRepresentable& value) {
                  auto channel = h.get();
                  channel.image = value;
                  h.set(channel);
                })
          : Binding<ImageRepresentable>(
                [h = ItemHandle::group(*data_, itemID)] { return h.get().image; },
                [h = ItemHandle::group(*data_, itemID)](const ImageRepresentable& value) {
                  auto group = h.get();
                  group.image = value;
                  h.set(group);
                });
      const auto color = isChannel ? item.channel()->color : item.group()->color;
      setSub(new IconPickerView(image, color), key);
    }
  } else {
    // The variant has two alternatives and the icon picker was ruled out above, so this get cannot
    // throw.
    const QUuid keywordID = std::get<InspectorDestination::KeywordDetails>(destination_->value).keywordID;
    subTitle_->setText(QStringLiteral("Keyword"));
    // Both IDs are in the key, so moving to another keyword, or to another item, builds a new
    // editor bound to the right list.
    const QString key = QStringLiteral("keyword:") + idText(itemID) + QLatin1Char(':') + idText(keywordID);
    if (subKey_ == key && subContent_) {
      static_cast<KeywordDetailsView*>(subContent_)->refresh();
    } else {
      const KeywordAccess access = keywordAccess(*data_, itemID, isChannel);
      Binding<Keyword> keyword(
          [access, keywordID] {
            for (const auto& keyword : access.get()) {
              if (keyword.id == keywordID) return keyword;
            }
            // The keyword may be gone while its editor still exists, for instance after a removal;
            // the editor then reads a default Keyword.
            return Keyword();
          },
          [access, keywordID](const Keyword& value) {
            auto keywords = access.get();
            for (auto& keyword : keywords) {
              // The match is replaced where it stands, which keeps the list's order. If no keyword
              // has the ID any more, nothing is written, so a late edit doesn't bring a removed
              // keyword back.
              if (keyword.id != keywordID) continue;
              keyword = value;
              access.set(keywords);
              return;
            }
          });
      // The list is fetched at each check, so the text is compared with the keywords as they are
      // then, not as they were when the editor opened.
      auto validate = [access](const QString& text, const Keyword& edited) {
        return validateKeywordText(text, edited.id, access.get(), QLocale());
      };
      // Writing the list notifies others before back is called; the guarded pointer turns null if
      // the pane is destroyed in between.
      QPointer<InspectorContainerView> self(this);
      auto remove = [access, self](const Keyword& keyword) {
        auto keywords = access.get();
        keywords.removeIf([&keyword](const Keyword& k) { return k.id == keyword.id; });
        // The write comes before back, so an update it triggers still finds destination_ naming
        // the removed keyword and refreshes the open editor, whose getter copes with that.
        access.set(keywords);
        if (self) self->back();
      };
      setSub(new KeywordDetailsView(keyword, validate, remove), key);
    }
  }
  // Switched last, when title and content are in place. From here on iconPicker and keywordEditor
  // can return the content.
  stack_->setCurrentWidget(subScreen_);
}

}  // namespace quorvel

#include "moc_InspectorContainerView.cpp"
