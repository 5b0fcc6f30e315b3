#include "vorn-gui-qt/login/proxy/proxy_settings_form.hh"

#include <algorithm>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSpacerItem>

#include "vimo/core/log.hh"
#include "vorn-gui-qt/login/keyring.hh"
#include "vorn-gui-qt/login/proxy/proxy_settings.hh"
#include "vorn-gui-qt/login/texts.hh"
#include "vorn-gui-qt/toolkit/painting/separator_line.hh"
#include "vorn-gui-qt/toolkit/text/styles.hh"
#include "vorn-gui-qt/toolkit/text/text_style.hh"

VIMO_LOG_COMPONENT("vorn.ProxySettingsForm");

namespace vorn {

namespace {

constexpr const char* save_button_box = "border-radius: 3px; padding: 6px 22px;";
// The designed red, darkened until it reads at 4.5:1 on white.
const QColor error_color(215, 15, 15);
const QColor note_color(136, 136, 136);

// How many characters of a host name the host field shows.
constexpr int host_shown_characters = 24;

QHBoxLayout* row(QLabel* label, QLineEdit* field) {
  auto* box = new QHBoxLayout;
  box->addWidget(label, 0);
  box->addWidget(field, 1);
  return box;
}

void paint_text(QLabel* label, const QColor& color) {
  QPalette colors = label->palette();
  colors.setBrush(QPalette::All, QPalette::WindowText, QBrush(color, Qt::SolidPattern));
  label->setPalette(colors);
}

}  // namespace

ProxySettingsForm::ProxySettingsForm(State*, QWidget* parent)
    : QDialog(parent),
      enable_(new QCheckBox(this)),
      save_(new QPushButton(tr(login_texts::proxy_save), this)) {
  VIMO_LOG(2, "proxy form made");
  setWindowTitle(tr(login_texts::proxy_title));
  QPalette colors = palette();
  colors.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::white, Qt::SolidPattern));
  colors.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::white, Qt::SolidPattern));
  setPalette(colors);

  auto* grid = new QGridLayout(this);
  grid->setSpacing(15);
  grid->setContentsMargins(45, 45, 45, 45);
  grid->setColumnStretch(3, 1);
  grid->addItem(new QSpacerItem(45, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), 0, 1, -1, 1);
  grid->setColumnStretch(3, 0);

  const ProxySettings stored = ProxySettings::read();
  enable_->setCheckState(stored.enabled ? Qt::Checked : Qt::Unchecked);
  save_->setStyleSheet(
      styles::button_sheet(styles::main_button, QString::fromLatin1(save_button_box)));
  settings_text_style.apply(static_cast<QWidget*>(save_));

  const struct {
    QLineEdit** field;
    QString text;
  } fields[] = {{&user_, stored.user},
                {&password_, QString()},
                {&host_, stored.host},
                {&port_, stored.port_text}};
  for (const auto& entry : fields) {
    *entry.field = new QLineEdit(entry.text, this);
    settings_text_style.apply(static_cast<QWidget*>(*entry.field));
    dependents_.push_back(*entry.field);
  }
  hide_typed_text(password_);
  // A usual host name shows whole, whatever else sets the form's width.
  host_->setMinimumWidth(host_->fontMetrics().averageCharWidth() * host_shown_characters);
  port_->setValidator(new QIntValidator(0, 65535, this));
  connect(password_, &QLineEdit::textEdited, this, [this] { password_edited_ = true; });

  QLabel* section = caption(login_texts::proxy_section);
  grid->addWidget(section, 0, 0);
  grid->addWidget(enable_, 0, 1, 1, -1, Qt::AlignRight);
  grid->addWidget(new SeparatorLine(this, 0), 1, 0, 1, -1);
  // The captions of the first column share one width, so their fields line up.
  QLabel* host_caption = caption(login_texts::proxy_host_caption);
  QLabel* user_caption = caption(login_texts::proxy_user_caption);
  QLabel* password_caption = caption(login_texts::proxy_password_caption);
  int caption_width = 0;
  for (QLabel* label : {host_caption, user_caption, password_caption})
    caption_width = std::max(caption_width, label->sizeHint().width());
  for (QLabel* label : {host_caption, user_caption, password_caption})
    label->setFixedWidth(caption_width);
  grid->addLayout(row(host_caption, host_), 2, 0);
  grid->addLayout(row(caption(login_texts::proxy_port_caption), port_), 2, 1, 1, -1);
  grid->addLayout(row(user_caption, user_), 3, 0, 1, -1);
  grid->addLayout(row(password_caption, password_), 4, 0, 1, -1);
  grid->addWidget(new SeparatorLine(this, 0), 5, 0, 1, -1);
  auto* note = new QLabel(tr(login_texts::proxy_note), this);
  note->setTextFormat(Qt::PlainText);
  // The desktop's default font is larger here than where the form was
  // drawn: the note takes the captions' font, as it read beside them.
  note->setFont(settings_text_style.font);
  grid->addWidget(note, 6, 0, 1, -1);
  grid->addWidget(new SeparatorLine(this, 0), 7, 0, 1, -1);
  status_ = new QLabel(this);
  status_->setTextFormat(Qt::PlainText);
  status_->setFont(settings_text_style.font);
  status_->setWordWrap(true);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(status_, 1);
  bottom->addWidget(save_, 0, Qt::AlignRight);
  grid->addLayout(bottom, 8, 0, 1, -1);

  // The stored password comes from the keyring when it answers.
  QString legacy;
  if (take_legacy_proxy_password(&legacy)) {
    password_->setText(legacy);
    if (!legacy.isEmpty()) keyring::write(keyring::proxy_entry(), legacy, nullptr, {});
  } else {
    keyring::read(keyring::proxy_entry(), this, [this](const keyring::Answer& answer) {
      if (answer.outcome == keyring::Outcome::done && !password_edited_)
        password_->setText(answer.value);
      if (answer.outcome == keyring::Outcome::unavailable) {
        status_->setText(tr(login_texts::proxy_no_keyring));
        paint_text(status_, note_color);
      }
    });
  }

  update_dependent_widgets(0);
  connect(save_, &QPushButton::clicked, this, &ProxySettingsForm::save);
  connect(enable_, &QCheckBox::stateChanged, this, &ProxySettingsForm::update_dependent_widgets);
}

QLabel* ProxySettingsForm::caption(const char* text) {
  auto* label = new QLabel(tr(text), this);
  label->setTextFormat(Qt::PlainText);
  settings_text_style.apply(label);
  return label;
}

QString ProxySettingsForm::password() const { return password_->text(); }

void ProxySettingsForm::update_dependent_widgets(int) {
  const bool on = enable_->checkState() == Qt::Checked;
  for (QWidget* widget : dependents_) widget->setEnabled(on);
}

void ProxySettingsForm::save() {
  ProxySettings values;
  values.enabled = enable_->checkState() == Qt::Checked;
  values.host = host_->text();
  values.port_text = port_->text();
  values.user = user_->text();
  if (!values.port()) {
    VIMO_LOG(2, "the proxy port is no port: not saved");
    status_->setText(tr(login_texts::proxy_bad_port));
    paint_text(status_, error_color);
    port_->setFocus(Qt::OtherFocusReason);
    return;
  }
  VIMO_LOG(2, "saving the proxy (on: %s)", values.enabled);
  values.write();
  const QString secret = password_->text();
  if (secret.isEmpty())
    keyring::remove(keyring::proxy_entry(), nullptr);
  else
    keyring::write(keyring::proxy_entry(), secret, nullptr, {});
  setVisible(false);
  Q_EMIT saved();
}

}  // namespace vorn
