# Boost.Asio and Boost.Beast in separate-compilation mode: their non-template code is
# compiled once, here, instead of being compiled and optimised again in every file that
# includes them. Everything that uses Boost's headers links it through Boost::headers.
add_compile_definitions(BOOST_ASIO_SEPARATE_COMPILATION BOOST_BEAST_SEPARATE_COMPILATION)
add_library(quorvel_boost_asio_beast STATIC ${CMAKE_CURRENT_LIST_DIR}/BoostAsioBeast.cpp)
target_link_libraries(quorvel_boost_asio_beast PUBLIC OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
set_target_properties(quorvel_boost_asio_beast PROPERTIES UNITY_BUILD OFF AUTOMOC OFF)
target_compile_options(quorvel_boost_asio_beast PRIVATE -w)
target_link_libraries(Boost::headers INTERFACE quorvel_boost_asio_beast)
