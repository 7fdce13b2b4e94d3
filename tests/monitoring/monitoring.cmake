# The shipped monitoring files (monitoring/): Prometheus' and Alertmanager's
# own checks, the rules' unit tests (promtool test rules), and the alerts
# end to end with a real Prometheus, a real Alertmanager and watch on the
# virtual instrument (labels fuse and alerts). Each skips itself (77) when
# its tool is not installed.
set(DOSILINK_MONITORING ${PROJECT_SOURCE_DIR}/monitoring)
set(DOSILINK_MONITORING_TOOL sh ${CMAKE_CURRENT_LIST_DIR}/run_tool.sh)

add_test(NAME monitoring.check_rules COMMAND ${DOSILINK_MONITORING_TOOL}
  promtool check rules ${DOSILINK_MONITORING}/dosilink-rules.yml)
add_test(NAME monitoring.check_prometheus_config COMMAND ${DOSILINK_MONITORING_TOOL}
  promtool check config ${DOSILINK_MONITORING}/prometheus.yml)
add_test(NAME monitoring.check_alertmanager_config COMMAND ${DOSILINK_MONITORING_TOOL}
  amtool check-config ${DOSILINK_MONITORING}/alertmanager.yml)
add_test(NAME monitoring.check_alertmanager_email COMMAND sh
  ${CMAKE_CURRENT_LIST_DIR}/check_email_example.sh ${DOSILINK_MONITORING}/alertmanager.yml)
add_test(NAME monitoring.test_rules COMMAND ${DOSILINK_MONITORING_TOOL}
  promtool test rules ${CMAKE_CURRENT_LIST_DIR}/dosilink-rules.test.yml)
set_tests_properties(monitoring.check_rules monitoring.check_prometheus_config
  monitoring.check_alertmanager_config monitoring.check_alertmanager_email monitoring.test_rules
  PROPERTIES LABELS alerts SKIP_RETURN_CODE 77 TIMEOUT 120)

# Debian's python: the test reads and writes the configurations with
# python3-yaml. Its slow waits (2 minutes each) run side by side.
if(TARGET dosilink-instrument)
  add_test(NAME monitoring.alerts_e2e COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/alerts_e2e.py
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>
    --monitoring ${DOSILINK_MONITORING})
  set_tests_properties(monitoring.alerts_e2e PROPERTIES LABELS "fuse;alerts;prometheus" SKIP_RETURN_CODE 77
    TIMEOUT 420)
  # The delay from a crossing at the instrument to the webhook, printed.
  add_test(NAME bench_alerts_delay COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/alerts_e2e.py --figures
    --cli $<TARGET_FILE:dosilink-cli> --instrument $<TARGET_FILE:dosilink-instrument>
    --monitoring ${DOSILINK_MONITORING})
  set_tests_properties(bench_alerts_delay PROPERTIES LABELS "bench;alerts" SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
