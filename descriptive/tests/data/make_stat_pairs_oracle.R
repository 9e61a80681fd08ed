# Reference values of the correlation tasks of the basic statistics window on paired readings
# with one reading missing in each column, on different rows (rows 3 and 9 of 12).
# Run once with R (4.2.2): Rscript make_stat_pairs_oracle.R > stat_pairs_oracle.txt
# cor.test drops every row that lacks either value and works on the 10 complete pairs.
x <- c(12.1, 13.4, NA, 15.2, 11.8, 14.6, 16.3, 12.9, 14.1, 13.7, 15.8, 11.2)
y <- c(24.5, 27.0, 26.1, 30.8, 23.9, 29.1, NA, 26.2, 28.0, 27.9, 31.4, 22.6)
a <- 0.05
out <- function(name, v) cat(name, formatC(v, digits = 17, format = "g"), "\n")
ct <- cor.test(x, y, conf.level = 1 - a)
out("pairsR", unname(ct$estimate)); out("pairsR2", unname(ct$estimate)^2); out("pairsT", unname(ct$statistic))
out("pairsDf", unname(ct$parameter)); out("pairsP", ct$p.value)
out("pairsL", ct$conf.int[1]); out("pairsU", ct$conf.int[2]); out("pairsTt975", qt(1 - a/2, unname(ct$parameter)))
out("pairsMean1", mean(x, na.rm = TRUE)); out("pairsMean2", mean(y, na.rm = TRUE))
out("pairsSd1", sd(x, na.rm = TRUE)); out("pairsSd2", sd(y, na.rm = TRUE))
# Paired by position after each column dropped its own gap (what must not come out).
out("pairsShiftedR", cor(x[!is.na(x)], y[!is.na(y)]))
# The gap of the first column filled (14.0): a gap in one column only leaves 11 pairs.
x1 <- x; x1[3] <- 14.0
out("pairsOneGapR", unname(cor.test(x1, y)$estimate))
