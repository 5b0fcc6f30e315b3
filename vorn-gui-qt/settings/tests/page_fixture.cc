/*
 * The helpers fall into two groups: some act on the hub and its workers in this process, the
 * others script the local service through its control requests. Scripts are set before the edit
 * that should meet them.
 */
#include "page_fixture.hh"

#include <QLineEdit>
#include <QTest>

#include "vorn-gui-qt/settings/function_thread.hh"

namespace vorn_test {

void PageFixture::type_and_finish(QLineEdit* field, const QString& text) {
  field->setFocus();
  field->setText(text);
  QTest::keyClick(field, Qt::Key_Return);
}

bool PageFixture::workers_running() {
  // Only direct children count, as the pages start their workers with the hub as owner. A worker
  // deletes itself when done, so an empty list means that all have ended.
  return !hub->findChildren<vorn::FunctionThread*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

bool PageFixture::wait_for_workers() {
  return wait_until([&] { return !workers_running(); });
}

nlohmann::json PageFixture::alice_account() {
  return control("GET", std::string("/accounts/") + alice);
}

void PageFixture::slow_down(const std::string& route, const std::string& method, double seconds) {
  control("POST", "/script",
          {{"route", route}, {"method", method}, {"delay", seconds}, {"serve", true}});
}

void PageFixture::refuse(const std::string& route, const std::string& method, int status) {
  control("POST", "/script",
          {{"route", route},
           {"method", method},
           {"status", status},
           {"body", "refused"},
           {"times", 0}});
}

void PageFixture::clear_scripts() { control("DELETE", "/script"); }

}  // namespace vorn_test
