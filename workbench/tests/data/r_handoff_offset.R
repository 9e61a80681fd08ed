# A straight line fitted on x = 10^6 + 12 values over +-1.1 (typed with one decimal), with slopes
# 2 and 2000 and a noise of sd 0.01 (typed with six decimals): lm's coefficients, residual sd and
# predictions at x = 10^6, 10^6 + 0.55 and 10^6 - 1.05.
# Rscript r_handoff_offset.R > r_handoff_offset.txt
dx <- seq(-1.1, 1.1, by = 0.2)
noise <- c(0.3, -1.2, 0.8, 0.5, -0.7, 1.1, -0.4, -0.9, 0.2, 1.4, -1.0, 0.6) / 100
x <- as.numeric(sprintf("%.1f", 1e6 + dx))
for (s in c(2, 2000)) {
  y <- as.numeric(sprintf("%.6f", 50 + s * dx + noise))
  fit <- lm(y ~ x)
  cat("slope", s, "\n")
  cat("x", sprintf("%.1f", x), "\n")
  cat("y", sprintf("%.6f", y), "\n")
  cat("coefficients", sprintf("%.17g", coef(fit)), "\n")
  cat("sigma", sprintf("%.17g", summary(fit)$sigma), "\n")
  cat("predict", sprintf("%.17g", predict(fit, data.frame(x = c(1e6, 1e6 + 0.55, 1e6 - 1.05)))), "\n")
}
