# Reference values of the one- and two-sample tasks of the basic statistics window.
# Run once with R (4.2.2): Rscript make_stat_oracle.R > stat_oracle.txt
# Every value is computed by R's own routines (t.test, var.test, cor.test, qnorm, qt, qchisq, qf);
# the test formats them as the reports do. Quantiles are named by the report's convention: an
# upper-tail probability p for t, chi-square and F, the normal quantile of a lower-tail p.
x <- c(10.2, 9.8, 11.5, 10.9, 9.4, 10.1, 12.0, 10.6, 9.9, 11.2, 10.4, 10.8)
y <- c(9.1, 10.3, 8.7, 9.9, 9.5, 10.8, 8.9, 9.6, 10.1, 9.2, 9.8, 9.0, 10.4, 9.3, 9.7)
z <- c(20.1, 19.6, 23.2, 21.5, 18.7, 20.4, 24.1, 21.0, 19.5, 22.6, 20.9, 21.4)
a <- 0.05; m0 <- 10; s2known <- 0.6; V0 <- 0.5; V1 <- 0.5; V2 <- 0.4
n <- length(x); n2 <- length(y)
out <- function(name, v) cat(name, formatC(v, digits = 17, format = "g"), "\n")
out("mean1", mean(x)); out("sd1", sd(x)); out("mean2", mean(y)); out("sd2", sd(y)); out("meanz", mean(z)); out("sdz", sd(z))
# one sample, known variance
out("z975", qnorm(1 - a/2)); out("z95", qnorm(1 - a))
out("o1L", mean(x) - qnorm(1 - a/2) * sqrt(s2known/n)); out("o1U", mean(x) + qnorm(1 - a/2) * sqrt(s2known/n))
out("o2L", mean(x) - qnorm(1 - a) * sqrt(s2known/n)); out("o3U", mean(x) + qnorm(1 - a) * sqrt(s2known/n))
# one sample, t
out("t975", qt(1 - a/2, n - 1)); out("t95", qt(1 - a, n - 1))
ci <- t.test(x, conf.level = 1 - a)$conf.int; out("o4L", ci[1]); out("o4U", ci[2])
out("o5L", t.test(x, alternative = "greater", conf.level = 1 - a)$conf.int[1])
out("o6U", t.test(x, alternative = "less", conf.level = 1 - a)$conf.int[2])
# one sample, variance
out("chiU975", qchisq(1 - a/2, n - 1)); out("chiU025", qchisq(a/2, n - 1))
out("chiU95", qchisq(1 - a, n - 1)); out("chiU05", qchisq(a, n - 1))
out("o7L", (n - 1) * var(x) / qchisq(1 - a/2, n - 1)); out("o7U", (n - 1) * var(x) / qchisq(a/2, n - 1))
out("o8L", (n - 1) * var(x) / qchisq(1 - a, n - 1)); out("o9U", (n - 1) * var(x) / qchisq(a, n - 1))
# one sample tests
out("o10Z", (mean(x) - m0) / sqrt(s2known/n))
out("o12t", unname(t.test(x, mu = m0)$statistic))
out("o14X", (n - 1) * var(x) / V0)
# two samples, known variances
D <- mean(x) - mean(y)
out("t1L", D - qnorm(1 - a/2) * sqrt(V1/n + V2/n2)); out("t1U", D + qnorm(1 - a/2) * sqrt(V1/n + V2/n2))
out("t2L", D - qnorm(1 - a) * sqrt(V1/n + V2/n2)); out("t3U", D + qnorm(1 - a) * sqrt(V1/n + V2/n2))
out("t10Z", D / sqrt(V1/n + V2/n2))
# two samples, pooled (the report's variance fields hold s1^2 and s2^2 after a refill)
tp <- t.test(x, y, var.equal = TRUE, conf.level = 1 - a)
out("t4L", tp$conf.int[1]); out("t4U", tp$conf.int[2]); out("t12t", unname(tp$statistic))
out("sp2", ((n - 1) * var(x) + (n2 - 1) * var(y)) / (n + n2 - 2))
out("tp975", qt(1 - a/2, n + n2 - 2)); out("tp95", qt(1 - a, n + n2 - 2))
out("t5L", t.test(x, y, var.equal = TRUE, alternative = "greater", conf.level = 1 - a)$conf.int[1])
out("t6U", t.test(x, y, var.equal = TRUE, alternative = "less", conf.level = 1 - a)$conf.int[2])
# unequal variances: R's Welch test, its statistic and Satterthwaite's degrees of freedom (not
# rounded) with their t quantiles
tw <- t.test(x, y, var.equal = FALSE)
out("t12tw", unname(tw$statistic))
nuW <- unname(tw$parameter)
out("nuW", nuW); out("tw975", qt(1 - a/2, nuW)); out("tw95", qt(1 - a, nuW))
# variance ratio
vt <- var.test(x, y, conf.level = 1 - a)
out("t7L", vt$conf.int[1]); out("t7U", vt$conf.int[2])
out("ratio", var(x)/var(y))
out("Flo", qf(a/2, n2 - 1, n - 1)); out("Fhi", qf(1 - a/2, n2 - 1, n - 1))
out("Flo1", qf(a, n2 - 1, n - 1)); out("Fhi1", qf(1 - a, n2 - 1, n - 1))
out("t8L", var.test(x, y, alternative = "greater", conf.level = 1 - a)$conf.int[1])
out("t9U", var.test(x, y, alternative = "less", conf.level = 1 - a)$conf.int[2])
# F test of equal variances, larger variance on top, critical value at alpha/2
Fv <- max(var(x), var(y)) / min(var(x), var(y))
out("t14F", Fv)
if (var(x) > var(y)) out("t14c", qf(1 - a/2, n - 1, n2 - 1)) else out("t14c", qf(1 - a/2, n2 - 1, n - 1))
out("t14p", var.test(x, y)$p.value)
# correlation of x and z (paired by position)
ct <- cor.test(x, z, conf.level = 1 - a)
out("r", unname(ct$estimate)); out("t15L", ct$conf.int[1]); out("t15U", ct$conf.int[2])
out("t16t", unname(ct$statistic)); out("tr975", qt(1 - a/2, n - 2))
