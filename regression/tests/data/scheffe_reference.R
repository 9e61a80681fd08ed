# Reference values of the mixture (Scheffé) regression for regression/tests/rlm_test.cpp.
# Reproduce with:  Rscript scheffe_reference.R > scheffe_reference.txt   (R 4.2.2)
# Data: yarn elongation of a three-component simplex lattice {3,2} with replicates (Cornell,
# Experiments with Mixtures, 3rd ed., 2002, section 2.7). The Scheffé quadratic has no constant
# term, but its components add up to 1, so the constant lies in the span of its columns: the
# analysis of variance is the centred one, SST = sum((y - mean(y))^2), SSR = sum((yhat -
# mean(y))^2), F on p - 1 and n - p degrees of freedom. summary.lm reports the uncentred figures
# for a formula without intercept, so R-squared, F and their relatives are computed here.
# The lines have the layout of r_lm_reference.txt.
g <- function(x) paste(sprintf("%.17g", x), collapse = " ")
emit <- function(key, x) cat(key, g(x), "\n")
df <- data.frame(
  y  = c(11.0, 12.4, 15.0, 14.8, 16.1, 8.8, 10.0, 10.0, 9.7, 11.8, 16.8, 16.0, 17.7, 16.4, 16.6),
  x1 = c(1, 1, 0.5, 0.5, 0.5, 0, 0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5),
  x2 = c(0, 0, 0.5, 0.5, 0.5, 1, 1, 0.5, 0.5, 0.5, 0, 0, 0, 0, 0),
  x3 = c(0, 0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5, 1, 1, 0.5, 0.5, 0.5))
fit <- lm(y ~ 0 + x1 + x2 + x3 + x1:x2 + x1:x3 + x2:x3, data = df)
s <- summary(fit)
y <- df$y
n <- length(y)
p <- length(coef(fit))
e <- residuals(fit)
h <- hatvalues(fit)
sse <- sum(e^2)
sst <- sum((y - mean(y))^2)
ssr <- sum((fitted(fit) - mean(y))^2)
r2 <- 1 - sse / sst
f <- (ssr / (p - 1)) / (sse / (n - p))
cat("case scheffe\n")
cat("n", n, "\n")
cat("inputs", 3, "\n")
for (v in names(df)) emit(paste("data", v), df[[v]])
emit("coef", coef(fit))
emit("se", s$coefficients[, 2])
emit("t", s$coefficients[, 3])
emit("p", s$coefficients[, 4])
emit("sse", sse)
emit("ssr", ssr)
emit("sst", sst)
emit("df", c(p - 1, n - p, n - 1))
emit("F", f)
emit("pF", pf(f, p - 1, n - p, lower.tail = FALSE))
emit("r2", r2)
emit("adjr2", 1 - (n - 1) / (n - p) * (1 - r2))
emit("sigma", s$sigma)
emit("hat", h)
emit("rstandard", rstandard(fit))
emit("press", sum((e / (1 - h))^2))
emit("rsqpred", 1 - sum((e / (1 - h))^2) / sst)
emit("tcrit", qt(1 - 0.05 / 2, n - p))
emit("fcrit", qf(1 - 0.05, p - 1, n - p))
# The uncentred figures that summary.lm prints for the same fit (what the analysis must not show).
emit("r2uncentred", s$r.squared)
emit("Funcentred", s$fstatistic[1])
cat("end\n")
