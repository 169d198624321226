# Where <jni.h> comes from, and how the shared JNI library is linked.
#
# On Android the NDK's sysroot has <jni.h>. Elsewhere the JDK's headers serve, also for the
# cross-compiled ABIs: <jni_md.h> of Linux defines jint as int and jlong as a 64-bit type on
# every one of them.

if(NOT ANDROID)
  set(_kesta_jdk_hints "$ENV{JAVA_HOME}" /usr/lib/jvm/default-java)
  file(GLOB _kesta_jdks /usr/lib/jvm/java-*-openjdk-*)
  list(APPEND _kesta_jdk_hints ${_kesta_jdks})
  # The JDK is a host package: look for it outside a cross sysroot too.
  find_path(KESTA_JNI_H jni.h PATHS ${_kesta_jdk_hints} PATH_SUFFIXES include NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH)
  if(NOT KESTA_JNI_H)
    find_package(JNI REQUIRED)
    set(KESTA_JNI_INCLUDE_DIRS ${JNI_INCLUDE_DIRS})
  else()
    set(KESTA_JNI_INCLUDE_DIRS ${KESTA_JNI_H} ${KESTA_JNI_H}/linux)
  endif()
endif()

option(KESTA_ANDROID_SHAPE
       "Link as for Android (16 KB pages, liblog and libjnigraphics NEEDED) without an NDK" OFF)

function(kesta_shared_library_flags target)
  set(map ${PROJECT_SOURCE_DIR}/jni/exports.map)
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${map}"
    "LINKER:-z,noexecstack"
    "LINKER:-z,relro"
    "LINKER:-z,now")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
  # Clang links no sanitizer runtime into a shared library: the executable brings it.
  if(NOT KESTA_SANITIZE)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  if(ANDROID OR KESTA_ANDROID_SHAPE)
    # 16 KB pages: Android 15 devices may use them, and a 4 KB-aligned library fails to load.
    target_link_options(${target} PRIVATE "LINKER:-z,max-page-size=16384"
                        -static-libstdc++ -static-libgcc)
    if(KESTA_ANDROID_SHAPE)
      add_subdirectory(${PROJECT_SOURCE_DIR}/cmake/android-stubs ${CMAKE_BINARY_DIR}/android-stubs)
    endif()
    # The app's platform links these; they must stay NEEDED even under --as-needed.
    target_link_libraries(${target} PRIVATE "-Wl,--no-as-needed" log jnigraphics "-Wl,--as-needed")
  endif()
endfunction()
