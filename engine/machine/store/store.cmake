# The uploads into and downloads from the service's storage and the
# machines that use them; their tests run with the local object store, the
# resumable-upload storage of testing/storage and processes killed
# mid-upload.
target_sources(engine PRIVATE
  machine/store/cloud_download.cc
  machine/store/cloud_receive_machine.cc
  machine/store/link_send_machine.cc
  machine/simulated_receive_machine.cc
  machine/store/store_access.cc
  machine/store/store_road.cc
  machine/store/upload.cc
  machine/store/upload_multipart.cc
  machine/store/upload_resumable.cc
)
target_link_libraries(engine PUBLIC objectstore engine_transfer)

add_executable(store_upload_probe machine/store/tests/store_upload_probe.cc
  ${PROJECT_SOURCE_DIR}/http/objectstore/tests/store_server.cc)
target_link_libraries(store_upload_probe PRIVATE engine)
target_include_directories(store_upload_probe PRIVATE ${PROJECT_SOURCE_DIR}/http/objectstore/tests)
target_compile_definitions(store_upload_probe PRIVATE
  OBJECTSTORE_TESTING_DIR="${PROJECT_SOURCE_DIR}/testing")

tolvane_add_tests(engine_store_tests
  machine/store/tests/cloud_download.cc
  machine/store/tests/store_access.cc
  machine/store/tests/upload.cc
  machine/store/tests/upload_multipart.cc
  tests/store_machines.cc
  machine/store/tests/store_road.cc
  machine/store/tests/upload_resumable.cc
  ${PROJECT_SOURCE_DIR}/server/tests/local_service.cc
  machine/store/tests/probe.cc
  ${PROJECT_SOURCE_DIR}/http/objectstore/tests/store_server.cc
)
target_link_libraries(engine_store_tests PRIVATE engine nlohmann_json::nlohmann_json)
target_include_directories(engine_store_tests PRIVATE ${PROJECT_SOURCE_DIR}/http/objectstore/tests
  ${PROJECT_SOURCE_DIR}/server/tests ${PROJECT_SOURCE_DIR}/engine/tests
  ${PROJECT_SOURCE_DIR}/engine/machine/store/tests)
target_compile_definitions(engine_store_tests PRIVATE
  TOLVANE_WIRE_NAMES_JSON="${TOLVANE_WIRE_NAMES_JSON}"
  TOLVANE_SERVICE_KEYS_DIR="${TOLVANE_SERVICE_KEYS_DIR}"
  TOLVANE_SOURCE_DIR_FALLBACK="${PROJECT_SOURCE_DIR}"
  OBJECTSTORE_TESTING_DIR="${PROJECT_SOURCE_DIR}/testing"
  STORE_UPLOAD_PROBE="$<TARGET_FILE:store_upload_probe>")
add_dependencies(engine_store_tests store_upload_probe)
