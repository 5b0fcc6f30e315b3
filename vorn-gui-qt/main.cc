// The desktop client's program entry.
#include <exception>
#include <iostream>

#include "vorn-gui-qt/app/errors.hh"
#include "vorn-gui-qt/application.hh"

int main(int argc, char** argv) {
  try {
    vorn::Application application(argc, argv);
    return application.run();
  } catch (const vorn::ExitRequest& request) {
    std::cout << request.what() << std::flush;
    return request.status();
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
}
