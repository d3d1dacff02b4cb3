# Unity builds (-DCMAKE_UNITY_BUILD=ON, as scripts/setup and scripts/test
# build): each target compiles its files in batches of eight, one compiler run
# a batch, so the headers and the code instantiated from them are compiled
# once a batch instead of once a file; about half the CPU time. Every file
# joins a batch.
#
# A batch is one translation unit, so the names a file keeps to itself
# (unnamed namespace, static) meet those of the files beside it, and so do its
# using-directives. Which files share a batch changes as files come and go, so
# no two files of a target share such a name: a clash shows as a
# redefinition or an ambiguous call and fails the build. Give the helper a
# name of its own (`blocks` → `stagedBlocks`). To check a whole target at
# once, configure with -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 (one batch a target).

if(CMAKE_UNITY_BUILD)
  # A test fixture in an unnamed namespace is fine in its own file; included
  # into a batch it is not in "the main file" any more.
  add_compile_options(-Wno-subobject-linkage)
endif()
