# The pages of docs/ that the README links to, shipped beside it in every
# release so that none of its links is dead (the install and zip tests follow
# every link); the manual pages are installed as such instead.
set(README_DOCS
  ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md
  ${PROJECT_SOURCE_DIR}/docs/BENCHMARKS.md
  ${PROJECT_SOURCE_DIR}/docs/DEVELOPING.md
  ${PROJECT_SOURCE_DIR}/docs/REFERENCE.md
  ${PROJECT_SOURCE_DIR}/docs/preview-dragon-order10.png)
