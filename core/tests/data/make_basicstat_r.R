# R reference values for the data sets of basicstat_sets.csv (see make_basicstat_sets.py).
# Made once with R 4.2 and nortest 1.0-4 (Debian 12) by
#   Rscript core/tests/data/make_basicstat_r.R core/tests/data/basicstat_sets.csv > core/tests/data/basicstat_sets_r.csv
# Columns: name;Q1;median;Q3;adp where Q1, median, Q3 are quantile(x, c(.25, .5, .75), type = 6)
# and adp is nortest::ad.test(x)$p.value (NA below 8 values, where ad.test refuses).
suppressMessages(library(nortest))
args <- commandArgs(trailingOnly = TRUE)
d <- read.table(args[1], sep = ";", header = TRUE, stringsAsFactors = FALSE)
cat("name;Q1;median;Q3;adp\n")
for (i in seq_len(nrow(d))) {
  x <- as.numeric(strsplit(d$values[i], " ")[[1]])
  q <- quantile(x, c(0.25, 0.5, 0.75), type = 6, names = FALSE)
  p <- if (length(x) >= 8) ad.test(x)$p.value else NA
  cat(sprintf("%s;%.17g;%.17g;%.17g;%.17g\n", d$name[i], q[1], q[2], q[3], p))
}
