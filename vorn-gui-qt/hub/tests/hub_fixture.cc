#include "hub_fixture.hh"

#include <fstream>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QTimer>

#include "vimo/core/environment.hh"
#include "vorn-gui-qt/app/storage/settings.hh"
#include "vorn-gui-qt/app/storage/settings_keys.hh"
#include "vorn-gui-qt/hub/models/model_containers.hh"

namespace vorn_test {

namespace bfs = boost::filesystem;

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// --- Driver ------------------------------------------------------------------

Driver::Driver(const bfs::path& home, const server::testing::LocalService& service)
    : downloads(home / "Downloads") {
  bfs::create_directories(downloads);
  QProcessEnvironment environment;
  const QProcessEnvironment mine = QProcessEnvironment::systemEnvironment();
  for (const QString& key : mine.keys())
    if (!key.startsWith(QLatin1String("TOLVANE_")) && !key.startsWith(QLatin1String("XDG_")))
      environment.insert(key, mine.value(key));
  environment.insert(QStringLiteral("HOME"), text(home.string()));
  environment.insert(QStringLiteral("TOLVANE_API_PORT"), QString::number(service.api_port()));
  environment.insert(QStringLiteral("TOLVANE_NOTIFICATION_PORT"),
                     QString::number(service.notify_port()));
  environment.insert(QStringLiteral("TOLVANE_ENGINE_LOG"), text((home / "engine.log").string()));
  environment.insert(QStringLiteral("TOLVANE_DOWNLOAD_DIR"), text(downloads.string()));
  process_.setProcessEnvironment(environment);
  process_.setStandardErrorFile(QProcess::nullDevice());
  process_.start(QStringLiteral(TOLVANE_DRIVER_PATH), QStringList());
  if (!process_.waitForStarted(30000)) {
    ADD_FAILURE() << "the driver did not start";
    return;
  }
  nlohmann::json ready = next_line(60000);
  EXPECT_EQ("ready", ready.value("event", std::string())) << ready.dump();
}

Driver::~Driver() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.write("{\"op\":\"quit\"}\n");
  process_.closeWriteChannel();
  if (!process_.waitForFinished(60000)) {
    ADD_FAILURE() << "the driver did not quit";
    process_.kill();
    process_.waitForFinished();
  }
}

nlohmann::json Driver::next_line(int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!process_.canReadLine()) {
    int left = timeout_ms - static_cast<int>(clock.elapsed());
    if (left <= 0 || process_.state() == QProcess::NotRunning) return nlohmann::json();
    process_.waitForReadyRead(left);
  }
  QByteArray line = process_.readLine();
  return nlohmann::json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
}

nlohmann::json Driver::run(const nlohmann::json& command, int timeout_s) {
  std::string line = command.dump() + "\n";
  process_.write(line.data(), static_cast<qint64>(line.size()));
  process_.waitForBytesWritten(10000);
  for (;;) {
    nlohmann::json answer = next_line(timeout_s * 1000);
    if (!answer.is_object()) {
      ADD_FAILURE() << "no reply to " << command.dump();
      return nlohmann::json::object();
    }
    if (answer.contains("reply")) return answer;
    events.push_back(answer);
  }
}

nlohmann::json Driver::ok(const nlohmann::json& command, int timeout_s) {
  nlohmann::json reply = run(command, timeout_s);
  EXPECT_EQ(0, reply.value("status", -1)) << command.dump() << " -> " << reply.dump();
  return reply;
}

// --- HubFixture ----------------------------------------------------------------

void HubFixture::SetUp() {
  scratch = bfs::temp_directory_path() / bfs::unique_path("vorn-hub-%%%%%%%%");
  home = scratch / "alice";
  downloads = home / "Downloads";
  bfs::create_directories(downloads);
  service = std::make_unique<server::testing::LocalService>();
  service->start();
  vimo::os::setenv("HOME", home.string(), true);
  vimo::os::unsetenv("XDG_DATA_HOME");
  // The process's settings store keeps its file for the whole run: each
  // test starts without the hub's values.
  vorn::settings()[vorn::keys::engine_group].remove(vorn::keys::download_directory);
  vorn::settings()[vorn::keys::shortcut_group].remove(vorn::keys::first_shortcut);
  vorn::settings()[vorn::keys::shortcut_group].remove(vorn::keys::second_shortcut);
  vimo::os::setenv("TOLVANE_API_SCHEME", "http", true);
  vimo::os::setenv("TOLVANE_API_PORT", std::to_string(service->api_port()), true);
  vimo::os::setenv("TOLVANE_NOTIFICATIONS", "1", true);
  vimo::os::setenv("TOLVANE_NOTIFICATION_PORT", std::to_string(service->notify_port()), true);
  // The engine's log (and the interface's with it) goes to the scratch
  // folder unless the one running the tests names a file.
  static const std::string named_log = vimo::os::getenv("TOLVANE_ENGINE_LOG", "");
  vimo::os::setenv("TOLVANE_ENGINE_LOG",
                   named_log.empty() ? (scratch / "alice-engine.log").string() : named_log, true);
  vimo::os::setenv("TOLVANE_DOWNLOAD_DIR", downloads.string(), true);
  make_hub();
}

void HubFixture::TearDown() {
  hub.reset();
  driver.reset();
  service.reset();
  boost::system::error_code ignored;
  bfs::remove_all(scratch, ignored);
}

void HubFixture::make_hub() {
  hub.reset();
  hub = std::make_unique<vorn::State>();
}

void HubFixture::sign_up_alice() {
  int status = 0;
  QObject::connect(hub.get(), &vorn::State::sign_up_finished,
                   [&status](int code) { status = code; });
  hub->sign_up("Alice", alice, alice_password);
  ASSERT_TRUE(wait_until([&] { return status != 0; })) << "the sign-up never answered";
  ASSERT_EQ(1, status);
  load();
}

void HubFixture::load() {
  hub->load();
  // The link suffix comes on the pool: the addresses are whole once it is here.
  ASSERT_TRUE(wait_until([&] { return !hub->link_suffix().isEmpty(); }))
      << "the link suffix never came";
}

Driver& HubFixture::bob_driver() {
  if (!driver) {
    driver = std::make_unique<Driver>(scratch / "bob", *service);
    driver->ok({{"op", "register"}, {"name", "Bob"}, {"login", bob}, {"password", bob_password}});
  }
  return *driver;
}

bfs::path HubFixture::make_file(const std::string& name, std::size_t size) {
  bfs::path path = scratch / name;
  std::ofstream out(path.string(), std::ios::binary);
  std::string block(4096, 'x');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
  for (std::size_t left = size; left > 0;) {
    std::size_t n = std::min(left, block.size());
    out.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
  return path;
}

bool HubFixture::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (hub) hub->poll();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int HubFixture::status_of(std::uint32_t id) {
  if (vorn::TransactionModel* model = hub->find_transaction(id)) return model->status();
  if (vorn::LinkModel* model = hub->find_link(id)) return model->status();
  return -1;
}

std::uint32_t HubFixture::bob_id() {
  bob_driver();
  return hub->user_id(bob);
}

namespace {

// The body of one request's answer and its status (0 when none came in 30 s).
QByteArray exchange(const QNetworkRequest& request, const std::string& method,
                    const QByteArray& payload, int& code) {
  QNetworkAccessManager network;
  QNetworkReply* reply =
      network.sendCustomRequest(request, QByteArray::fromStdString(method), payload);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  loop.exec();
  code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  QByteArray answer = reply->readAll();
  reply->deleteLater();
  return answer;
}

// The body of a control request's answer; a failed test for a status
// other than 200.
QByteArray control_request(int port, const std::string& method, const std::string& path,
                           const QByteArray& payload, const char* type) {
  QNetworkRequest request(
      QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QString::fromStdString(path))));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(type));
  int code = 0;
  QByteArray answer = exchange(request, method, payload, code);
  EXPECT_EQ(200, code) << method << " " << path << ": " << answer.toStdString();
  return answer;
}

}  // namespace

QByteArray HubFixture::get(const QUrl& address, int& status) {
  return exchange(QNetworkRequest(address), "GET", QByteArray(), status);
}

void HubFixture::control_bytes(const std::string& path, const QByteArray& bytes) {
  control_request(service->control_port(), "POST", path, bytes, "application/octet-stream");
}

nlohmann::json HubFixture::control(const std::string& method, const std::string& path,
                                   const nlohmann::json& body) {
  QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
  QByteArray answer =
      control_request(service->control_port(), method, path, payload, "application/json");
  return nlohmann::json::parse(answer.constData(), answer.constData() + answer.size(), nullptr,
                               false);
}

}  // namespace vorn_test
