# Reference values of the basic statistics and of the one- and two-sample reports on data in small
# units: a set of diameters (mm) and a second set, as they stand and scaled by 1e-4 and 1e-6, and
# the unequal-variance test (Welch, Satterthwaite's degrees of freedom) on a few pairs of samples.
# Run once with R (4.2.2): Rscript make_stat_scaled_oracle.R > stat_scaled_oracle.txt
# Quartiles are R's type 6 (positions (n + 1)/4 and 3(n + 1)/4); d2(12) = 3.258 (control-chart
# table). alpha = 0.05 throughout.
x0 <- c(12.512, 12.487, 12.503, 12.534, 12.471, 12.498, 12.526, 12.490, 12.515, 12.479, 12.508, 12.495)
y0 <- c(12.531, 12.522, 12.540, 12.509, 12.537, 12.518, 12.529, 12.544, 12.526)
a <- 0.05
g <- function(v) formatC(v, digits = 17, format = "g")
put <- function(name, v) cat(name, g(v), "\n")
for (s in c(1, 1e-4, 1e-6)) {
  x <- x0 * s; y <- y0 * s
  n <- length(x); m <- length(y)
  cat("case", g(s), "\n")
  put("x", x); put("y", y)
  put("min", min(x)); put("max", max(x)); put("range", max(x) - min(x))
  put("mean", mean(x)); put("median", median(x))
  put("q1", quantile(x, 0.25, type = 6)); put("q3", quantile(x, 0.75, type = 6))
  put("sum", sum(x)); put("sumsq", sum(x^2))
  put("sd", sd(x)); put("sdn", sqrt(sum((x - mean(x))^2) / n))
  put("rd2", (max(x) - min(x)) / 3.258); put("se", sd(x) / sqrt(n))
  tt <- t.test(x, mu = 12.5 * s, conf.level = 1 - a)
  put("L4", tt$conf.int[1]); put("U4", tt$conf.int[2])
  put("L5", t.test(x, alternative = "greater", conf.level = 1 - a)$conf.int[1])
  put("U6", t.test(x, alternative = "less", conf.level = 1 - a)$conf.int[2])
  v <- var(x)
  put("var", v)
  put("VL7", (n - 1) * v / qchisq(1 - a / 2, n - 1)); put("VU7", (n - 1) * v / qchisq(a / 2, n - 1))
  put("t12", unname(tt$statistic))
  tp <- t.test(x, y, var.equal = TRUE, conf.level = 1 - a)
  put("D", mean(x) - mean(y))
  put("L4two", tp$conf.int[1]); put("U4two", tp$conf.int[2])
  put("sp2", ((n - 1) * var(x) + (m - 1) * var(y)) / (n + m - 2))
  put("vx", var(x)); put("vy", var(y))
  vt <- var.test(x, y, conf.level = 1 - a)
  put("RL7", vt$conf.int[1]); put("RU7", vt$conf.int[2])
  tw <- t.test(x, y, var.equal = FALSE)
  put("twelch", unname(tw$statistic)); put("dfwelch", unname(tw$parameter)); put("pwelch", tw$p.value)
  cat("end\n")
}
# Welch's test alone: t, Satterthwaite's degrees of freedom, two-sided p and the critical values.
welch <- list(
  equal_spread = list(x = c(0, 1, 2), y = c(2.2, 3.2, 4.2)),
  unequal = list(x = c(10.2, 9.8, 11.5, 10.9, 9.4), y = c(12.1, 8.3, 14.6, 7.9, 13.2, 10.0, 11.8, 15.9)),
  clear = list(x = c(5.1, 4.9, 5.3, 5.0, 5.2, 4.8), y = c(6.9, 5.2, 7.7, 6.1, 8.4, 5.9, 7.3)),
  lopsided = list(x = c(20.1, 20.3, 19.9, 20.0, 20.2, 20.4, 19.8, 20.1, 20.0, 20.2, 19.9, 20.3), y = c(17.0, 23.5, 18.2, 22.9))
)
for (name in names(welch)) {
  x <- welch[[name]]$x; y <- welch[[name]]$y
  tw <- t.test(x, y, var.equal = FALSE)
  cat("welch", name, "\n")
  put("x", x); put("y", y)
  put("t", unname(tw$statistic)); put("df", unname(tw$parameter)); put("p", tw$p.value)
  put("c975", qt(1 - a / 2, unname(tw$parameter))); put("c95", qt(1 - a, unname(tw$parameter)))
  cat("end\n")
}
