# Precompiled headers for the big, stable headers every file pulls in (Qt,
# the standard library, GoogleTest): parsing them once per target instead of
# once per file is most of what the compiler saves. QV_PCH=OFF turns them off.
option(QV_PCH "Precompile the common Qt, standard and test headers" ON)

set(QV_PCH_CORE
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QSet> <QString>
  <QStringList> <QUuid> <QVariant>
  <algorithm> <atomic> <functional> <map> <memory> <mutex> <optional> <set> <stop_token> <string>
  <unordered_map> <unordered_set> <utility> <vector>)
set(QV_PCH_UI ${QV_PCH_CORE}
  <QApplication> <QColor> <QFont> <QFontMetrics> <QHBoxLayout> <QLabel> <QPainter> <QPushButton>
  <QVBoxLayout> <QWidget>)

function(qv_precompile target kind)
  if(NOT QV_PCH)
    return()
  endif()
  if(kind STREQUAL "core")
    target_precompile_headers(${target} PRIVATE ${QV_PCH_CORE})
  elseif(kind STREQUAL "ui")
    target_precompile_headers(${target} PRIVATE ${QV_PCH_UI})
  elseif(kind STREQUAL "test_core")
    target_precompile_headers(${target} PRIVATE ${QV_PCH_CORE} <gtest/gtest.h> <QTemporaryDir>)
  elseif(kind STREQUAL "test_ui")
    target_precompile_headers(${target} PRIVATE ${QV_PCH_UI} <gtest/gtest.h> <QTemporaryDir> <QTest>
      <QSignalSpy>)
  endif()
endfunction()
