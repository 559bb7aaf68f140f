# Stands in for the phone page tests where node is missing: fails and says why.
message(FATAL_ERROR "node was not found, so the phone page tests cannot run. "
                    "Run scripts/setup (as root): it installs node, the browsers and the npm packages of tests/browser.")
