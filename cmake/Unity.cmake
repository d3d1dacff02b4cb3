# Unity builds (-DCMAKE_UNITY_BUILD=ON, as scripts/setup and scripts/test
# build): each target compiles its files in batches of eight, one compiler run
# a batch, so the headers and the code instantiated from them are compiled
# once a batch instead of once a file; about half the CPU time.
#
# A batch is one translation unit, so the names a file keeps to itself
# (unnamed namespace, static) meet those of the files beside it. The files
# below clash with another file of their target and compile on their own; a
# new clash shows as a redefinition or an ambiguous call in a unity build:
# rename the helper, or add its file here.
set(QV_UNITY_APART
  src/core/agent/AgentAuditService.cpp
  src/core/agent/McpServerTools.cpp
  src/core/cleanup/CleanupQueue.cpp
  src/core/cleanup/CleanupReceipt.cpp
  src/core/cleanup/CleanupSession.cpp
  src/core/cleanup/FileIdentity.cpp
  src/core/comparison/ScanSnapshot.cpp
  src/core/comparison/SnapshotStore.cpp
  src/ui/apps/ApplicationsTab.cpp
  src/ui/comparison/HomeGrowthCard.cpp
  src/ui/duplicates/DuplicatesTab.cpp
  src/ui/explore/ExploreHeader.cpp
  src/ui/explore/ProgressiveScanView.cpp
  src/ui/history/ScanExportSheet.cpp
  src/ui/history/ScanHistoryView.cpp
  src/ui/managed/GuidedActionSheet.cpp
  src/ui/managed/SimulatorStorageView.cpp
  src/ui/managed/SnapshotInventoryView.cpp
  src/ui/monitor/GuardianView.cpp
  src/ui/shell/FullDiskAccessSheet.cpp
  src/ui/shell/HomeView.cpp
  src/ui/shell/ReviewGuidePopover.cpp
  src/ui/shell/ScanStorageDialog.cpp
  src/ui/shell/TopBar.cpp
  src/ui/theme/AdaptiveGridLayout.cpp
  src/ui/theme/StatRow.cpp
  tests/core/apps/LinuxAppsTests.cpp
  tests/core/comparison/ComparisonScreensTests.cpp
  tests/core/comparison/GrowthLedgerTests.cpp
  tests/core/diagnostics/SupportReportTest.cpp
  tests/core/evidence/FileEvidenceTest.cpp
  tests/core/foundation/LatestRunTest.cpp
  tests/core/history/ScanExportTests.cpp
  tests/core/history/ScanStoreTests.cpp
  tests/core/layout/SquarifiedTreemapTest.cpp
  tests/core/monitor/GuardianModelTests.cpp
  tests/core/monitor/MonitorReaderTests.cpp
  tests/core/monitor/SSDWriteRateTests.cpp
  tests/core/opportunities/AgeAnalyzerTest.cpp
  tests/core/opportunities/QuickWinDetectorTests.cpp
  tests/core/opportunities/RecommendationVisibilityStoreTests.cpp
  tests/core/opportunities/RecommendationVisibilityTests.cpp
  tests/core/scan/DiskNodeTest.cpp
  tests/core/scan/DiskScannerTests.cpp
  tests/core/scan/FileTypeTests.cpp
  tests/core/scan/LoadedSubtreeTests.cpp
  tests/core/scan/ScanIndexTests.cpp
  tests/core/scan/ScanWalkTests.cpp
  tests/core/scanindex/ProjectCheckoutTests.cpp
  tests/core/scanindex/QuickWinsReaderTests.cpp
  tests/core/scanindex/RealIndexTests.cpp
  tests/core/scanindex/ScanIndexCleanupTests.cpp
  tests/core/scanindex/ScanIndexReadersTests.cpp
  tests/core/search/IndexNameSearchTest.cpp
  tests/core/search/SearchStagingTest.cpp
  tests/core/search/SpotlightSearchTest.cpp
  tests/core/state/DuplicateKeepingTests.cpp
  tests/core/state/SameFolderTests.cpp
  tests/ui/comparison/ComparisonScreenshotTests.cpp
  tests/ui/opportunities/OpportunityScreenshots.cpp
  tests/ui/search/SearchTabTest.cpp
  tests/ui/settings/SettingsViewTest.cpp
  tests/ui/shell/CompareScreenshots.cpp
  tests/ui/shell/GuardianWindowTests.cpp
  tests/ui/shell/LinuxDesktopShots.cpp
  tests/ui/shell/QuickLookTests.cpp
  tests/ui/shell/ScreenTourShots.cpp
  tests/ui/shell/ScreenshotTests.cpp
  tests/ui/theme/DesktopActionsTests.cpp)

# Called once every target is defined.
function(qv_unity_apart)
  set(files)
  foreach(f IN LISTS QV_UNITY_APART)
    list(APPEND files ${CMAKE_SOURCE_DIR}/${f})
  endforeach()
  set(dirs ${CMAKE_SOURCE_DIR}/src/core ${CMAKE_SOURCE_DIR}/src/ui)
  if(BUILD_TESTING)
    list(APPEND dirs ${CMAKE_SOURCE_DIR}/tests)
  endif()
  set_source_files_properties(${files} DIRECTORY ${dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

if(CMAKE_UNITY_BUILD)
  # A test fixture in an unnamed namespace is fine in its own file; included
  # into a batch it is not in "the main file" any more.
  add_compile_options(-Wno-subobject-linkage)
endif()
