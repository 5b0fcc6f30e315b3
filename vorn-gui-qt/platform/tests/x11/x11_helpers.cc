#include "x11_helpers.hh"

#include <cstdlib>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "vorn-gui-qt/platform/global_shortcut_x11.hh"

namespace vorn_x11_test {

void xdotool(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("xdotool"), arguments);
  ASSERT_TRUE(process.waitForFinished(20000)) << arguments.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(0, process.exitCode())
      << arguments.join(QLatin1Char(' ')).toStdString() << ": " << process.readAll().toStdString();
  QTest::qWait(100);
}

bool wait_for(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout_ms) return false;
    QTest::qWait(20);
  }
  return true;
}

void focus_window(QWidget* window) {
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
           QString::number(window->winId())});
  ASSERT_TRUE(wait_for([&] { return window->isActiveWindow(); })) << "the window got no focus";
}

OtherClient::OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
  EXPECT_EQ(0, xcb_connection_has_error(connection_));
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

OtherClient::~OtherClient() {
  release();
  xcb_disconnect(connection_);
}

bool OtherClient::grab(const QKeySequence& sequence) {
  release();
  auto combination = vorn::x11_key_combination(sequence);
  if (!combination) return false;
  xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, combination->keysym);
  const unsigned keycode = codes != nullptr ? codes[0] : 0;
  std::free(codes);
  xcb_key_symbols_free(symbols);
  if (keycode == 0) return false;
  xcb_generic_error_t* error = xcb_request_check(
      connection_, xcb_grab_key_checked(connection_, 1, root_, combination->modifiers,
                                        static_cast<xcb_keycode_t>(keycode), XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_ASYNC));
  if (error != nullptr) {
    std::free(error);
    return false;
  }
  keycode_ = keycode;
  modifiers_ = combination->modifiers;
  return true;
}

void OtherClient::release() {
  if (keycode_ == 0) return;
  xcb_ungrab_key(connection_, static_cast<xcb_keycode_t>(keycode_), root_,
                 static_cast<std::uint16_t>(modifiers_));
  // The ungrab has reached the server when an answer to a later request
  // comes back.
  free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  keycode_ = 0;
}

}  // namespace vorn_x11_test
