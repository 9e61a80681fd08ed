# Means read beside their intervals, m0 and the other sample's mean: the diameters of
# make_stat_scaled_oracle.R in metres (x 1e-3), and as they stand plus 1000 mm. Per case: the
# samples, R's means, t.test's interval and one-sided bounds for the mean of x, m0 (the nominal
# 12.5 mm in the case's unit), and the pooled two-sample interval for mean(x) - mean(y).
# Run once with R (4.2.2): Rscript make_stat_means_oracle.R > stat_means_oracle.txt
x0 <- c(12.512, 12.487, 12.503, 12.534, 12.471, 12.498, 12.526, 12.490, 12.515, 12.479, 12.508, 12.495)
y0 <- c(12.531, 12.522, 12.540, 12.509, 12.537, 12.518, 12.529, 12.544, 12.526)
a <- 0.05
g <- function(v) formatC(v, digits = 17, format = "g")
put <- function(name, v) cat(name, g(v), "\n")
cases <- list(metres = function(v) v * 1e-3, plus1000 = function(v) v + 1000)
for (name in names(cases)) {
  f <- cases[[name]]
  x <- f(x0); y <- f(y0)
  cat("case", name, "\n")
  put("x", x); put("y", y)
  put("mx", mean(x)); put("my", mean(y)); put("m0", f(12.5))
  tt <- t.test(x, conf.level = 1 - a)
  put("L4", tt$conf.int[1]); put("U4", tt$conf.int[2])
  put("L5", t.test(x, alternative = "greater", conf.level = 1 - a)$conf.int[1])
  put("U6", t.test(x, alternative = "less", conf.level = 1 - a)$conf.int[2])
  tp <- t.test(x, y, var.equal = TRUE, conf.level = 1 - a)
  put("D", mean(x) - mean(y)); put("L4two", tp$conf.int[1]); put("U4two", tp$conf.int[2])
  cat("end\n")
}
